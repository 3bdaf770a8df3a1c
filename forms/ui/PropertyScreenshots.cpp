/*
 * Builds sample form items in memory, opens the property dialog of each without waiting for input,
 * and saves a picture of it. Items pass through the same From conversions that feed the dialogs in
 * normal editing, so the pictures show real field contents; nothing is stored back, and the items
 * vanish when the function returns. Each dialog goes through Shoot, which shows, renders and
 * closes it, while a small lambda counts the files that were saved.
 */
#include "forms/ui/PropertyScreenshots.h"

#include "forms/CMMI_BarItem.h"
#include "forms/CMMI_BmpItem.h"
#include "forms/CMMI_DialItem.h"
#include "forms/CMMI_DiscreteItem.h"
#include "forms/CMMI_HotTxtItem.h"
#include "forms/CMMI_RectItem.h"
#include "forms/CMMI_RegisterBitItem.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/CMMI_TextEnumItem.h"
#include "forms/CMMI_TrendItem.h"
#include "forms/CMMI_TxtItem.h"
#include "forms/PropertyStore.h"
#include "forms/ui/CBarPropDlg.h"
#include "forms/ui/CBmpPropDlg.h"
#include "forms/ui/CDialPropDlg.h"
#include "forms/ui/CDiscretePropDlg.h"
#include "forms/ui/CEnumEntryDlg.h"
#include "forms/ui/CHotTextPropDlg.h"
#include "forms/ui/CPenPropDlg.h"
#include "forms/ui/CRectPropDlg.h"
#include "forms/ui/CRegBitPropDlg.h"
#include "forms/ui/CRegisterPropDlg.h"
#include "forms/ui/CScalingDlg.h"
#include "forms/ui/CTextEnumPropDlg.h"
#include "forms/ui/CTextPropDlg.h"
#include "forms/ui/CTrendPropDlg.h"

#include <QApplication>
#include <QDir>

using namespace PropertyStore;

namespace {

// Uses show instead of exec, so no one has to close the dialog. Returns false if the picture could
// not be saved, for instance because dir does not exist; the directory is not created here.
bool Shoot(QDialog& dialog, const QString& dir, const char* name)
{
    dialog.show();
    QApplication::processEvents();
    // The second pass handles events that were posted while the first was running, so that layout
    // and painting have settled before the grab.
    QApplication::processEvents();
    // The .png ending matters beyond the name: save is given no format and takes it from the
    // suffix.
    const bool ok = dialog.grab().save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
    dialog.reject();
    return ok;
}

} // namespace

int WriteItemPropertyScreenshots(QWidget* parent, const QString& dir)
{
    const LogFont font = LogFont::DisplayDefault();
    const QList<QByteArray> connections = {"192.168.1.5", "COMM1"};
    int count = 0;
    // A failed save adds nothing and does not stop the run, so a caller can detect failures by a
    // total below the 16 calls made here. Names must differ, or a later picture would overwrite an
    // earlier one and still be counted.
    const auto shoot = [&](QDialog& dialog, const char* name) { count += Shoot(dialog, dir, name) ? 1 : 0; };

    CMMI_TxtItem text(font);
    text.text = "Boiler house";
    CTextPropDlg textDlg(From(text), parent);
    shoot(textDlg, "dialog-item-text");

    CMMI_DiscreteItem discrete(font);
    // Matches the second entry of the connections list, so the item refers to a connection the
    // dialog is offered.
    discrete.request.connectionName = "COMM1";
    discrete.request.function = TQ_FN_READ_COILS;
    discrete.request.node = 1;
    discrete.request.address = 17;
    discrete.zeroText = "Stopped";
    discrete.oneText = "Running";
    discrete.writeEnabled = 1;
    CDiscretePropDlg discreteDlg(From(discrete, connections), parent);
    shoot(discreteDlg, "dialog-item-discrete");

    CMMI_RegisterBitItem bit(font);
    bit.request.function = TQ_FN_READ_HOLDING_REGISTERS;
    bit.request.address = 40;
    bit.bitIndex = 3;
    CRegBitPropDlg bitDlg(From(bit, connections), parent);
    shoot(bitDlg, "dialog-item-register-bit");

    CMMI_RegisterItem reg(font);
    reg.request.function = TQ_FN_READ_HOLDING_REGISTERS;
    reg.request.node = 1;
    reg.request.address = 100;
    reg.format = 4;
    reg.decimals = 2;
    reg.writeEnabled = 1;
    CRegisterPropDlg regDlg(From(reg, connections), parent);
    shoot(regDlg, "dialog-item-register");

    CMMI_BarItem bar(font);
    bar.request.function = TQ_FN_READ_INPUT_REGISTERS;
    bar.format = 2;
    bar.highLimit = 100.0f;
    bar.showBorder = 1;
    bar.borderWidth = 2;
    CBarPropDlg barDlg(From(bar, connections), parent);
    shoot(barDlg, "dialog-item-bar");

    CMMI_TrendItem trend;
    trend.rect = {0, 0, 300, 160};
    CTrendPropDlg trendDlg(From(trend, connections), parent);
    shoot(trendDlg, "dialog-item-trend");
    // The pen dialog is given number 1 for the pen at index 0. This relies on a newly built trend
    // item already having that pen.
    CPenPropDlg penDlg(1, PenFrom(trend.pens[0], connections), parent);
    shoot(penDlg, "dialog-item-trend-pen");

    CMMI_DialItem dial(font);
    dial.rect = {0, 0, 160, 120};
    dial.faceFile = "res/form_dial_face.bmp";
    CDialPropDlg dialDlg(From(dial, connections), parent);
    shoot(dialDlg, "dialog-item-dial");

    CMMI_TextEnumItem enumeration(font);
    enumeration.request.function = TQ_FN_READ_HOLDING_REGISTERS;
    // The values need not be consecutive: the last entry jumps from 2 to 17.
    enumeration.entries = {{0, "Off"}, {1, "Starting"}, {2, "Running"}, {17, "Fault"}};
    CTextEnumPropDlg enumDlg(From(enumeration, connections), parent);
    shoot(enumDlg, "dialog-item-text-enumeration");
    // Repeats the third entry of the list above, so this picture agrees with the one of the
    // enumeration dialog.
    CEnumEntryDlg entryDlg(CTextEnumeration{2, "Running"}, parent);
    shoot(entryDlg, "dialog-item-enumeration-entry");

    CMMI_HotTxtItem hot(font);
    hot.text = "START";
    hot.request.function = TQ_FN_WRITE_MULTIPLE_REGISTERS;
    CHotTextPropDlg hotDlg(From(hot, connections), parent);
    shoot(hotDlg, "dialog-item-hot-text");

    // Also covers the ellipse, which is edited with the same dialog class.
    CMMI_RectItem rect;
    rect.rect = {0, 0, 120, 80};
    CRectPropDlg rectDlg(From(rect), parent);
    shoot(rectDlg, "dialog-item-rectangle");

    CMMI_BmpItem bmp;
    bmp.rect = {0, 0, 64, 48};
    bmp.fileName = "res/form_tank.bmp";
    CBmpPropDlg bmpDlg(From(bmp), parent);
    shoot(bmpDlg, "dialog-item-bitmap");

    // One set of values serves all three scaling dialogs, so their pictures differ only through
    // the scaling rule passed in.
    const ScalingValues scaling{9, 0.0f, 250.0f, 0, 4000};
    CScalingDlg scaled(PropertyRules::Scaling::ScaledOnly, scaling, parent);
    shoot(scaled, "dialog-item-scaling-149");
    CScalingDlg rawUnsigned(PropertyRules::Scaling::RawUnsigned, scaling, parent);
    shoot(rawUnsigned, "dialog-item-scaling-160");
    CScalingDlg rawSigned(PropertyRules::Scaling::RawSigned, scaling, parent);
    shoot(rawSigned, "dialog-item-scaling-161");
    return count;
}
