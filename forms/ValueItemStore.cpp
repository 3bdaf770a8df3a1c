// Presetting and storing of the dialogs of the polled items: discrete,
// register bit, register, bar graph, dial and text enumeration.
#include "forms/CMMI_BarItem.h"
#include "forms/CMMI_DialItem.h"
#include "forms/CMMI_DiscreteItem.h"
#include "forms/CMMI_RegisterBitItem.h"
#include "forms/CMMI_TextEnumItem.h"
#include "forms/EnumerationList.h"
#include "forms/ItemType.h"
#include "forms/PropertyRules.h"
#include "forms/PropertyStore.h"

#include <algorithm>

namespace PropertyStore {

namespace {

// The type tag guards the static_casts to CMMI_RegisterBitItem below, so only objects of that
// class may carry RegisterBit.
bool IsRegisterBit(const CMMI_DiscreteItem& item)
{
    return item.type == ItemType::RegisterBit;
}

ScalingValues ScalingFrom(const CMMI_RegisterItem& item)
{
    // Positional: the order must match the fields of ScalingValues. Swapping the two floats or the
    // two raw limits would still compile.
    return {item.format, item.scaledLow, item.scaledHigh, item.rawLow, item.rawHigh};
}

void StoreScaling(const ScalingValues& values, CMMI_RegisterItem& item)
{
    item.format = values.format;
    item.scaledLow = values.scaledLow;
    item.scaledHigh = values.scaledHigh;
    item.rawLow = values.rawLow;
    item.rawHigh = values.rawHigh;
}

// Registers: holding registers can be written, input registers cannot.
void StoreRegisterPoint(const PointValues& point, const ScalingValues& scaling, CMMI_RegisterItem& item)
{
    StorePoint(point, item.request);
    // The quantity follows the dialog's format, so a change from format 0 to 6 raises the request
    // from 1 register to 4.
    item.request.quantity = PropertyRules::QuantityForFormat(scaling.format);
    // The flag is reduced to 0 or 1, and a ticked "Write Enabled" counts for nothing unless the
    // point is a holding register.
    item.writeEnabled = point.function == kHoldingRegister ? (point.writeEnabled != 0 ? 1 : 0) : 0;
}

// Only ever clears the flag. Turning writing on waits for OnOk, so leaving with "&Delete" cannot
// enable it.
void ClearWriteAtOnce(const PointValues& point, int32_t& writeEnabled)
{
    if (point.writeClearedAtOnce)
        writeEnabled = 0;
}

PointValues RegisterPointFrom(const QList<QByteArray>& connections, const CModbusMsg& request, int32_t writeEnabled)
{
    PointValues point = PointFrom(connections, request, writeEnabled);
    // Any function other than the holding register's is shown as an input register, so the dialog
    // always starts with one of its two point types.
    point.function = request.function == kHoldingRegister ? kHoldingRegister : kInputRegister;
    return point;
}

} // namespace

// --- Discrete and register bit. ---

DiscreteDlgValues From(const CMMI_DiscreteItem& item, const QList<QByteArray>& connections)
{
    DiscreteDlgValues values;
    values.point = PointFrom(connections, item.request, item.writeEnabled);
    // The item's type decides which pair of point types applies, replacing the function PointFrom
    // gave. A register bit item whose request holds kCoilStatus is therefore shown as an input
    // register.
    if (IsRegisterBit(item)) {
        values.point.function = item.request.function == kHoldingRegister ? kHoldingRegister : kInputRegister;
        values.bitIndex = static_cast<const CMMI_RegisterBitItem&>(item).bitIndex;
    } else
        values.point.function = item.request.function == kCoilStatus ? kCoilStatus : kInputStatus;
    values.style = StyleFrom(item.style);
    values.zeroText = item.zeroText;
    values.oneText = item.oneText;
    values.useBitmaps = item.useBitmaps;
    // Clamped before narrowing from 64 bits, so a huge width becomes INT32_MAX instead of
    // wrapping, and a negative one becomes 0.
    values.width = static_cast<int32_t>(std::clamp<int64_t>(item.rect.Width(), 0, INT32_MAX));
    values.height = static_cast<int32_t>(std::clamp<int64_t>(item.rect.Height(), 0, INT32_MAX));
    return values;
}

void AtOnce(const DiscreteDlgValues& values, CMMI_DiscreteItem& item)
{
    ClearWriteAtOnce(values.point, item.writeEnabled);
    StoreStyleAtOnce(values.style, item.style);
    item.useBitmaps = values.useBitmaps != 0 ? 1 : 0;
}

void OnOk(const DiscreteDlgValues& values, CMMI_DiscreteItem& item, QPainter& painter)
{
    // Has to come before the write flag is worked out below: the clearing done here is then
    // replaced by the dialog's final choice.
    AtOnce(values, item);
    StorePoint(values.point, item.request);
    item.request.quantity = 1;
    // The one function that allows writing depends on the item: holding registers for a register
    // bit, coils for a discrete item.
    const int32_t writable = IsRegisterBit(item) ? kHoldingRegister : kCoilStatus;
    item.writeEnabled = values.point.function == writable && values.point.writeEnabled != 0 ? 1 : 0;
    // The cast is valid only for register bit items. The index is clamped before it is narrowed:
    // 20 becomes 15 and -3 becomes 0.
    if (IsRegisterBit(item))
        static_cast<CMMI_RegisterBitItem&>(item).bitIndex =
            static_cast<uint16_t>(std::clamp(values.bitIndex, 0, PropertyRules::kMaxBitIndex));
    StoreStyleOnOk(values.style, item.style);
    // Style and texts go in before LoadBitmaps and FitToText, which are handed none of the
    // dialog's values and can work only from what the item already holds.
    item.zeroText = values.zeroText.left(PropertyRules::kMaxStateText);
    item.oneText = values.oneText.left(PropertyRules::kMaxStateText);
    item.LoadBitmaps();
    // The entered width and height count only with bitmaps; otherwise they are ignored and the
    // item is sized to its text.
    if (item.useBitmaps != 0)
        PropertyRules::SetSize(item.rect, values.width, values.height);
    else
        item.FitToText(painter);
    item.dirty = 1;
}

// --- Register value. ---

RegisterDlgValues From(const CMMI_RegisterItem& item, const QList<QByteArray>& connections)
{
    RegisterDlgValues values;
    values.point = RegisterPointFrom(connections, item.request, item.writeEnabled);
    values.style = StyleFrom(item.style);
    values.scaling = ScalingFrom(item);
    values.decimals = item.decimals;
    return values;
}

void AtOnce(const RegisterDlgValues& values, CMMI_RegisterItem& item)
{
    ClearWriteAtOnce(values.point, item.writeEnabled);
    StoreStyleAtOnce(values.style, item.style);
    // Format and limits go in together here, so they are kept after "&Delete"; decimals wait for
    // OnOk.
    StoreScaling(values.scaling, item);
}

void OnOk(const RegisterDlgValues& values, CMMI_RegisterItem& item, QPainter& painter)
{
    AtOnce(values, item);
    // Uses the same scaling AtOnce has just stored, which keeps the request's quantity in step
    // with item.format.
    StoreRegisterPoint(values.point, values.scaling, item);
    item.decimals = PropertyRules::DecimalsFromEntry(values.decimals);
    // Makes the font, so it must precede FitToText, as must the decimals and the format; otherwise
    // the item would be fitted with its old settings.
    StoreStyleOnOk(values.style, item.style);
    item.FitToText(painter);
    item.dirty = 1;
}

// --- Bar graph. ---

BarDlgValues From(const CMMI_BarItem& item, const QList<QByteArray>& connections)
{
    BarDlgValues values;
    values.point = RegisterPointFrom(connections, item.request, item.writeEnabled);
    values.scaling = ScalingFrom(item);
    values.vertical = item.vertical;
    values.highLimit = item.highLimit;
    values.lowLimit = item.lowLimit;
    values.borderWidth = item.borderWidth;
    values.showScale = item.showScale;
    values.showBorder = item.showBorder;
    // A bar uses just the two colours of its style, so they are copied singly instead of through
    // StyleFrom.
    values.fillColor = item.style.textColor;
    values.backColor = item.style.backColor;
    values.borderColor = item.borderColor;
    return values;
}

void AtOnce(const BarDlgValues& values, CMMI_BarItem& item)
{
    ClearWriteAtOnce(values.point, item.writeEnabled);
    StoreScaling(values.scaling, item);
    item.vertical = values.vertical != 0 ? 1 : 0;
    item.showScale = values.showScale != 0 ? 1 : 0;
    item.showBorder = values.showBorder != 0 ? 1 : 0;
    item.style.textColor = values.fillColor;
    item.style.backColor = values.backColor;
    item.borderColor = values.borderColor;
    // Set here and not in OnOk, which calls this first, so both ways of leaving the dialog mark
    // the item.
    item.dirty = 1;
}

void OnOk(const BarDlgValues& values, CMMI_BarItem& item)
{
    AtOnce(values, item);
    StoreRegisterPoint(values.point, values.scaling, item);
    // Limits and border width are stored only on "&Update", unlike the colours and the scaling.
    item.highLimit = values.highLimit;
    item.lowLimit = values.lowLimit;
    item.borderWidth = std::max(values.borderWidth, 0);
}

// --- Dial. ---

DialDlgValues From(const CMMI_DialItem& item, const QList<QByteArray>& connections)
{
    DialDlgValues values;
    values.point = RegisterPointFrom(connections, item.request, item.writeEnabled);
    values.scaling = ScalingFrom(item);
    values.faceFile = item.faceFile;
    values.zeroAngle = item.zeroAngle;
    values.fullAngle = item.fullAngle;
    values.zeroValue = item.zeroValue;
    values.fullValue = item.fullValue;
    values.clockwise = item.clockwise;
    // "Centre" is not stored on its own: a pivot of (0, 0) stands for it, while (0, 5) is a pivot
    // of its own. A pivot typed as (0, 0) therefore comes back as centred.
    values.center = item.needleX == 0 && item.needleY == 0 ? 1 : 0;
    values.needleX = item.needleX;
    values.needleY = item.needleY;
    values.needleWidth = item.needleWidth;
    // Only the dialog's value is preset here, as the item is const; a 200 x 120 item with length 0
    // shows 60.
    values.needleLength = PropertyRules::PresetNeedleLength(item.needleLength, item.rect);
    values.needleColor = item.needleColor;
    return values;
}

void AtOnce(const DialDlgValues& values, CMMI_DialItem& item)
{
    ClearWriteAtOnce(values.point, item.writeEnabled);
    StoreScaling(values.scaling, item);
    item.clockwise = values.clockwise != 0 ? 1 : 0;
    // Repeats the preset on the item itself, so the length is kept even after "&Delete". A length
    // other than 0 is left alone.
    if (item.needleLength == 0)
        item.needleLength = PropertyRules::PresetNeedleLength(0, item.rect);
    item.needleColor = values.needleColor;
    item.dirty = 1;
}

void OnOk(const DialDlgValues& values, CMMI_DialItem& item)
{
    AtOnce(values, item);
    StoreRegisterPoint(values.point, values.scaling, item);
    // Angles outside the circle stop at its ends and do not wrap: 400 becomes 360, -10 becomes 0.
    item.zeroAngle = std::clamp(values.zeroAngle, 0.0f, 360.0f);
    item.fullAngle = std::clamp(values.fullAngle, 0.0f, 360.0f);
    item.zeroValue = values.zeroValue;
    item.fullValue = values.fullValue;
    // Centring discards the typed pivot by writing (0, 0), the pair From reads back as centred.
    item.needleX = values.center != 0 ? 0 : values.needleX;
    item.needleY = values.center != 0 ? 0 : values.needleY;
    item.needleWidth = std::max(values.needleWidth, 0);
    // Replaces whatever length AtOnce left in the item.
    item.needleLength = values.needleLength;
    // The face is loaded again only when the name changed. The name is stored first because
    // LoadFace takes no argument.
    if (values.faceFile != item.faceFile) {
        item.faceFile = values.faceFile;
        item.LoadFace();
    }
}

// --- Text enumeration. ---

TextEnumDlgValues From(const CMMI_TextEnumItem& item, const QList<QByteArray>& connections)
{
    TextEnumDlgValues values;
    values.point = RegisterPointFrom(connections, item.request, item.writeEnabled);
    values.style = StyleFrom(item.style);
    // The dialog edits plain text lines; OnOk turns them back into entries.
    values.lines = EnumerationList::Lines(item.entries);
    return values;
}

void AtOnce(const TextEnumDlgValues& values, CMMI_TextEnumItem& item)
{
    ClearWriteAtOnce(values.point, item.writeEnabled);
    StoreStyleAtOnce(values.style, item.style);
}

void OnOk(const TextEnumDlgValues& values, CMMI_TextEnumItem& item, QPainter& painter)
{
    AtOnce(values, item);
    // The list is replaced only here, so edits to it are dropped on "&Delete". It has to be in
    // place before FitToText measures the item.
    item.entries = EnumerationList::Entries(values.lines);
    StorePoint(values.point, item.request);
    // One register whatever item.format says, since this dialog has no scaling from which to
    // derive a quantity.
    item.request.quantity = 1;
    item.writeEnabled = values.point.function == kHoldingRegister && values.point.writeEnabled != 0 ? 1 : 0;
    StoreStyleOnOk(values.style, item.style);
    item.FitToText(painter);
    item.dirty = 1;
}

} // namespace PropertyStore
