/*
 * Edits a two-state display item: its data point, the text or bitmap for zero and one, and its
 * look. Both constructors copy the preset into values and call Build, whose groups then write
 * check boxes, radio buttons, combo choices and colours straight into that copy. Line edits work
 * differently: they are read only in accept, into a second copy that replaces values once the
 * entries pass. ShowMode keeps the enabled controls in step with values.useBitmaps.
 */
#include "forms/ui/CDiscretePropDlg.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "forms/PropertyRules.h"
#include "forms/PropertyStore.h"
#include "forms/ui/ItemChoosers.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Build needs values filled first, because the groups start from its contents and keep pointers
// into it.
CDiscretePropDlg::CDiscretePropDlg(const DiscreteDlgValues& preset, QWidget* parent)
    : CPropertyDlg(IDD, tr("Modbus Discrete Variable Properties"), parent), values(preset)
{
    Build(false);
}

// For the register bit's dialog, which brings its own id and caption.
CDiscretePropDlg::CDiscretePropDlg(int idd, const QString& caption, bool registerBit, const DiscreteDlgValues& preset,
                                   QWidget* parent)
    : CPropertyDlg(idd, caption, parent), values(preset)
{
    Build(registerBit);
}

void CDiscretePropDlg::Build(bool registerBit)
{
    using namespace PropertyStore;
    auto* layout = new QVBoxLayout;
    // In both sets the second type is the writable one. Only the register set ends in true, so
    // there a click on either type clears "Write Enabled".
    PointKinds kinds =
        registerBit ? PointKinds{tr("INPUT REGISTER"), kInputRegister,   tr("HOLDING REGISTER"),
                                 kHoldingRegister,     kHoldingRegister, true}
                    : PointKinds{tr("INPUT STATUS"), kInputStatus, tr("COIL STATUS"), kCoilStatus, kCoilStatus, false};
    auto* top = new QHBoxLayout;
    top->addWidget(PointGroup(&values.point, kinds));

    auto* states = new QGroupBox(tr("Display"));
    auto* stateLayout = new QVBoxLayout(states);
    if (registerBit) {
        // Without registerBit this pointer stays null, which accept takes as "no bit index to
        // read".
        bitIndex = Edit(kBitIndex, QString::number(values.bitIndex));
        stateLayout->addLayout(Row(tr("Bit Index (0 = LSB):"), bitIndex));
    }
    zeroText = Edit(kZeroText, QString::fromLocal8Bit(values.zeroText), PropertyRules::kMaxStateText);
    oneText = Edit(kOneText, QString::fromLocal8Bit(values.oneText), PropertyRules::kMaxStateText);
    auto* browseZero = WithId(new QPushButton(tr("Browse")), kBrowseZero);
    auto* browseOne = WithId(new QPushButton(tr("Browse")), kBrowseOne);
    auto* zeroRow = Row(tr("Zero State:"), zeroText);
    zeroRow->addWidget(browseZero);
    auto* oneRow = Row(tr("One State:"), oneText);
    oneRow->addWidget(browseOne);
    stateLayout->addLayout(zeroRow);
    stateLayout->addLayout(oneRow);
    auto* useBitmaps = Check(kUseBitmaps, tr("Use Bitmap"), values.useBitmaps != 0);
    stateLayout->addWidget(useBitmaps);
    auto* dimensions = new QGroupBox(tr("Display Dimensions"));
    auto* dimLayout = new QHBoxLayout(dimensions);
    height = Edit(kHeight, QString::number(values.height));
    width = Edit(kWidth, QString::number(values.width));
    dimLayout->addLayout(Row(tr("Height"), height));
    dimLayout->addLayout(Row(tr("Width"), width));
    stateLayout->addWidget(dimensions);
    top->addWidget(states);
    layout->addLayout(top);
    style = StyleGroup(&values.style);
    layout->addWidget(style);
    // Must be filled before the first ShowMode call, which walks this list.
    bitmapControls = {browseZero, browseOne, dimensions};

    connect(browseZero, &QPushButton::clicked, this, [this] { Browse(zeroText); });
    connect(browseOne, &QPushButton::clicked, this, [this] { Browse(oneText); });
    connect(useBitmaps, &QCheckBox::toggled, this, [this](bool on) {
        values.useBitmaps = on ? 1 : 0;
        ShowMode();
    });
    // Setting a box's initial state in Check happens before toggled is connected, so the starting
    // mode has to be applied by hand.
    ShowMode();
    Finish(layout);
}

void CDiscretePropDlg::ShowMode()
{
    // The two state edits are left out on purpose: they stay enabled in both modes, as Browse puts
    // the bitmap path into the same field that otherwise holds the text.
    const bool bitmaps = values.useBitmaps != 0;
    style->setEnabled(!bitmaps);
    for (QWidget* control : bitmapControls)
        control->setEnabled(bitmaps);
}

void CDiscretePropDlg::Browse(QLineEdit* edit)
{
    // With no path returned, the field keeps its old content.
    if (const auto path = ItemChoosers::ChooseBitmap(this, edit->text().toLocal8Bit()))
        edit->setText(QString::fromLocal8Bit(*path));
}

void CDiscretePropDlg::accept()
{
    DiscreteDlgValues read = values;
    if (!ReadPoint(read.point))
        return;
    if (bitIndex && !DataExchange::ReadInt(bitIndex, read.bitIndex, 0, PropertyRules::kMaxBitIndex))
        return;
    // Sizes are checked only in bitmap mode. Otherwise their fields are disabled, the user could
    // not correct a refused entry, and the stored sizes stay as they were.
    if (read.useBitmaps != 0 && (!DataExchange::ReadInt(height, read.height, 0, PropertyRules::kMaxSide) ||
                                 !DataExchange::ReadInt(width, read.width, 0, PropertyRules::kMaxSide)))
        return;
    // The edit's limit counts characters, while this one counts bytes after conversion, where one
    // character may take several.
    read.zeroText = zeroText->text().toLocal8Bit().left(PropertyRules::kMaxStateText);
    read.oneText = oneText->text().toLocal8Bit().left(PropertyRules::kMaxStateText);
    values = read;
    CPropertyDlg::accept();
}
