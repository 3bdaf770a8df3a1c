#pragma once

#include "forms/PropertyValues.h"

class CMMI_BarItem;
class CMMI_BmpItem;
class CMMI_DialItem;
class CMMI_DiscreteItem;
class CMMI_HotTxtItem;
class CMMI_RectItem;
class CMMI_RegisterItem;
class CMMI_TextEnumItem;
class CMMI_TrendItem;
class CMMI_TxtItem;
class CModbusMsg;
class QPainter;
struct TextStyle;
struct TrendPen;

// Presetting the property dialogs' values from an item, and storing them
// back: AtOnce what the dialogs change at once (kept after "&Delete"), OnOk
// everything on "&Update" (fitting text items with painter's metrics).
namespace PropertyStore {
// Function codes the point type buttons stand for.
inline constexpr int32_t kCoilStatus = 1;
inline constexpr int32_t kInputStatus = 2;
inline constexpr int32_t kHoldingRegister = TQ_FN_READ_HOLDING_REGISTERS;
inline constexpr int32_t kInputRegister = 4;
inline constexpr int32_t kWriteCoils = 15;
inline constexpr int32_t kWriteRegister = 6;
inline constexpr int32_t kWriteRegisters = 16;

// The drop-down lists the connections given; the item's own is selected, or
// the first when it has none. A name no longer among them is kept as an
// extra last entry, so opening and closing the dialog never unbinds an item
// whose connection is not open right now.
PointValues PointFrom(const QList<QByteArray>& connections, const CModbusMsg& request, int32_t writeEnabled);
void StorePoint(const PointValues& values, CModbusMsg& request);
StyleValues StyleFrom(const TextStyle& style);
void StoreStyleAtOnce(const StyleValues& values, TextStyle& style); // font and colours
void StoreStyleOnOk(const StyleValues& values, TextStyle& style);   // plus flags, makes the font

TextDlgValues From(const CMMI_TxtItem& item);
void AtOnce(const TextDlgValues& values, CMMI_TxtItem& item);
void OnOk(const TextDlgValues& values, CMMI_TxtItem& item, QPainter& painter);

// Discrete and register bit items (bitIndex only for the latter).
DiscreteDlgValues From(const CMMI_DiscreteItem& item, const QList<QByteArray>& connections);
void AtOnce(const DiscreteDlgValues& values, CMMI_DiscreteItem& item);
void OnOk(const DiscreteDlgValues& values, CMMI_DiscreteItem& item, QPainter& painter);

RegisterDlgValues From(const CMMI_RegisterItem& item, const QList<QByteArray>& connections);
void AtOnce(const RegisterDlgValues& values, CMMI_RegisterItem& item);
void OnOk(const RegisterDlgValues& values, CMMI_RegisterItem& item, QPainter& painter);

BarDlgValues From(const CMMI_BarItem& item, const QList<QByteArray>& connections);
void AtOnce(const BarDlgValues& values, CMMI_BarItem& item);
void OnOk(const BarDlgValues& values, CMMI_BarItem& item);

// The needle length of 0 is preset at once from the item's size.
DialDlgValues From(const CMMI_DialItem& item, const QList<QByteArray>& connections);
void AtOnce(const DialDlgValues& values, CMMI_DialItem& item);
void OnOk(const DialDlgValues& values, CMMI_DialItem& item);

TextEnumDlgValues From(const CMMI_TextEnumItem& item, const QList<QByteArray>& connections);
void AtOnce(const TextEnumDlgValues& values, CMMI_TextEnumItem& item);
void OnOk(const TextEnumDlgValues& values, CMMI_TextEnumItem& item, QPainter& painter);

HotTextDlgValues From(const CMMI_HotTxtItem& item, const QList<QByteArray>& connections);
void AtOnce(const HotTextDlgValues& values, CMMI_HotTxtItem& item);
void OnOk(const HotTextDlgValues& values, CMMI_HotTxtItem& item, QPainter& painter);

// Rectangles and ellipses; "Draw First" is the caller's to act on.
RectDlgValues From(const CMMI_RectItem& item);
void AtOnce(const RectDlgValues& values, CMMI_RectItem& item);
void OnOk(const RectDlgValues& values, CMMI_RectItem& item);

BmpDlgValues From(const CMMI_BmpItem& item);
inline void AtOnce(const BmpDlgValues&, CMMI_BmpItem&) {} // nothing changes at once
void OnOk(const BmpDlgValues& values, CMMI_BmpItem& item);

PenDlgValues PenFrom(const TrendPen& pen, const QList<QByteArray>& connections);
void StorePen(const PenDlgValues& values, TrendPen& pen);
TrendDlgValues From(const CMMI_TrendItem& item, const QList<QByteArray>& connections);
void AtOnce(const TrendDlgValues& values, CMMI_TrendItem& item);
void OnOk(const TrendDlgValues& values, CMMI_TrendItem& item);
} // namespace PropertyStore
