/*
 * Picks the property dialog for a form item from its type tag, runs it modally and writes the
 * result back into the item. EditItemProperties casts the item, has From turn it into a set of
 * values and passes both to one of three wrappers around Run. The wrappers differ in what they do
 * on acceptance: RunFitted supplies a painter, RunSized needs none, and RunStacked also reports
 * the draw-first choice. Run touches the item only after the dialog has closed, through OnOk or
 * AtOnce; the dial's needle length is the one field written before that.
 */
#include "forms/ui/ItemProperties.h"

#include "forms/CMMI_BarItem.h"
#include "forms/CMMI_BmpItem.h"
#include "forms/CMMI_DialItem.h"
#include "forms/CMMI_DiscreteItem.h"
#include "forms/CMMI_HotTxtItem.h"
#include "forms/CMMI_RectItem.h"
#include "forms/CMMI_TextEnumItem.h"
#include "forms/CMMI_TrendItem.h"
#include "forms/CMMI_TxtItem.h"
#include "forms/ItemType.h"
#include "forms/PropertyStore.h"
#include "forms/ui/CBarPropDlg.h"
#include "forms/ui/CBmpPropDlg.h"
#include "forms/ui/CDialPropDlg.h"
#include "forms/ui/CDiscretePropDlg.h"
#include "forms/ui/CHotTextPropDlg.h"
#include "forms/ui/CRectPropDlg.h"
#include "forms/ui/CRegBitPropDlg.h"
#include "forms/ui/CRegisterPropDlg.h"
#include "forms/ui/CTextEnumPropDlg.h"
#include "forms/ui/CTextPropDlg.h"
#include "forms/ui/CTrendPropDlg.h"

#include <QPainter>
#include <QPixmap>

#include <optional>

namespace {

using namespace PropertyStore;

// Text items fit themselves with the metrics of the screen the dialog was on.
class FitContext
{
public:
    FitContext() : pixmap(1, 1), painter(&pixmap) {}
    QPainter& Painter() { return painter; }

private:
    // Must stay declared before the painter: members are built in this order and destroyed in
    // reverse, so the painter always has a live device to draw on.
    QPixmap pixmap;
    QPainter painter;
};

// Runs the dialog on the values; the fields it changes at once go into the
// item whichever way it closes, the rest only with "&Update".
template <typename Dialog, typename Item, typename Values, typename StoreOk>
PropertiesOutcome Run(QWidget* parent, Item& item, const Values& values, StoreOk storeOk)
{
    Dialog dialog(values, parent);
    const bool ok = dialog.exec() == QDialog::Accepted;
    // Starts out as Delete, so every way of closing other than Accepted reports Delete without
    // further code.
    PropertiesOutcome outcome;
    if (ok) {
        storeOk(dialog.Values(), item);
        outcome.result = PropertiesResult::Update;
    } else
        AtOnce(dialog.Values(), item);
    return outcome;
}

template <typename Dialog, typename Item, typename Values>
PropertiesOutcome RunFitted(QWidget* parent, Item& item, const Values& values)
{
    return Run<Dialog>(parent, item, values, [](const auto& accepted, Item& target) {
        // Built only once the dialog is accepted, and kept until OnOk returns because the painter
        // belongs to it.
        FitContext fit;
        OnOk(accepted, target, fit.Painter());
    });
}

template <typename Dialog, typename Item, typename Values>
PropertiesOutcome RunSized(QWidget* parent, Item& item, const Values& values)
{
    return Run<Dialog>(parent, item, values, [](const auto& accepted, Item& target) { OnOk(accepted, target); });
}

// Rectangles, ellipses and bitmaps: "Draw First" comes back to the view.
template <typename Dialog, typename Item, typename Values>
PropertiesOutcome RunStacked(QWidget* parent, Item& item, const Values& values)
{
    // Capturing this by reference is sound because Run calls the lambda before it returns. If the
    // dialog is not accepted the lambda never runs and the flag stays false.
    bool drawFirst = false;
    PropertiesOutcome outcome = Run<Dialog>(parent, item, values, [&drawFirst](const auto& accepted, Item& target) {
        OnOk(accepted, target);
        drawFirst = accepted.drawFirst != 0;
    });
    outcome.drawFirst = drawFirst;
    return outcome;
}

} // namespace

PropertiesOutcome EditItemProperties(QWidget* parent, CMMI_Item& item, const ItemPropertiesContext& context)
{
    QList<QByteArray> connections;
    for (const QString& name : context.connectionNames)
        connections.append(name.toLocal8Bit());
    // The casts below are unchecked, so the type tag must agree with the object's real class. The
    // cast also fixes which From, OnOk and AtOnce overloads are chosen.
    switch (item.type) {
    case ItemType::Text: {
        auto& text = static_cast<CMMI_TxtItem&>(item);
        return RunFitted<CTextPropDlg>(parent, text, From(text));
    }
    case ItemType::Discrete: {
        auto& discrete = static_cast<CMMI_DiscreteItem&>(item);
        return RunFitted<CDiscretePropDlg>(parent, discrete, From(discrete, connections));
    }
    case ItemType::RegisterBit: {
        auto& bit = static_cast<CMMI_DiscreteItem&>(item);
        return RunFitted<CRegBitPropDlg>(parent, bit, From(bit, connections));
    }
    case ItemType::Register: {
        auto& reg = static_cast<CMMI_RegisterItem&>(item);
        return RunFitted<CRegisterPropDlg>(parent, reg, From(reg, connections));
    }
    case ItemType::Bar: {
        auto& bar = static_cast<CMMI_BarItem&>(item);
        return RunSized<CBarPropDlg>(parent, bar, From(bar, connections));
    }
    case ItemType::Dial: {
        auto& dial = static_cast<CMMI_DialItem&>(item);
        // Kept in a local because the needle length goes both to the item and to the dialog; the
        // other cases build their values in the call.
        const DialDlgValues values = From(dial, connections);
        // The needle length preset is shown and kept at once.
        dial.needleLength = values.needleLength;
        return RunSized<CDialPropDlg>(parent, dial, values);
    }
    case ItemType::TextEnum: {
        auto& enumeration = static_cast<CMMI_TextEnumItem&>(item);
        return RunFitted<CTextEnumPropDlg>(parent, enumeration, From(enumeration, connections));
    }
    case ItemType::HotText: {
        auto& hot = static_cast<CMMI_HotTxtItem&>(item);
        return RunFitted<CHotTextPropDlg>(parent, hot, From(hot, connections));
    }
    // Both shapes share one item class and one dialog.
    case ItemType::Rectangle:
    case ItemType::Ellipse: {
        auto& rect = static_cast<CMMI_RectItem&>(item);
        return RunStacked<CRectPropDlg>(parent, rect, From(rect));
    }
    case ItemType::Bitmap: {
        auto& bitmap = static_cast<CMMI_BmpItem&>(item);
        return RunStacked<CBmpPropDlg>(parent, bitmap, From(bitmap));
    }
    case ItemType::Trend: {
        auto& trend = static_cast<CMMI_TrendItem&>(item);
        return RunSized<CTrendPropDlg>(parent, trend, From(trend, connections));
    }
    // Answers Update rather than Delete, since Delete would lead the form view to remove the item
    // or ask about deleting it.
    default:
        // A record of an unknown type has no dialog; it stays as it is.
        return {PropertiesResult::Update, false};
    }
}
