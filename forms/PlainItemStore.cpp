// Presetting and storing of the shared point and style values and of the
// dialogs of the text, hot text, rectangle, bitmap and trend items.
#include "forms/CMMI_BmpItem.h"
#include "forms/CMMI_HotTxtItem.h"
#include "forms/CMMI_RectItem.h"
#include "forms/CMMI_TrendItem.h"
#include "forms/CMMI_TxtItem.h"
#include "forms/PropertyRules.h"
#include "forms/PropertyStore.h"

#include <algorithm>

namespace PropertyStore {

namespace {

int32_t SideOf(int64_t side)
{
    return static_cast<int32_t>(std::clamp<int64_t>(side, 0, INT32_MAX));
}

} // namespace

PointValues PointFrom(const QList<QByteArray>& connections, const CModbusMsg& request, int32_t writeEnabled)
{
    PointValues values;
    values.connections = connections;
    if (request.connectionName.isEmpty())
        values.selected = connections.isEmpty() ? -1 : 0;
    else {
        values.selected = static_cast<int32_t>(connections.indexOf(request.connectionName));
        if (values.selected < 0) {
            values.connections.append(request.connectionName);
            values.selected = static_cast<int32_t>(values.connections.size() - 1);
        }
    }
    values.function = request.function;
    values.slave = request.node;
    values.address = request.address;
    values.writeEnabled = writeEnabled;
    return values;
}

void StorePoint(const PointValues& values, CModbusMsg& request)
{
    request.connectionName = values.ConnectionName();
    request.function = static_cast<uint8_t>(values.function);
    request.node = PropertyRules::SlaveFromEntry(values.slave);
    request.address = PropertyRules::AddressFromEntry(values.address);
}

StyleValues StyleFrom(const TextStyle& style)
{
    return {style.useDefaultFont, style.transparent, style.textColor, style.backColor, style.logFont};
}

void StoreStyleAtOnce(const StyleValues& values, TextStyle& style)
{
    style.logFont = values.logFont;
    style.textColor = values.textColor;
    style.backColor = values.backColor;
}

void StoreStyleOnOk(const StyleValues& values, TextStyle& style)
{
    StoreStyleAtOnce(values, style);
    style.useDefaultFont = values.useDefaultFont != 0 ? 1 : 0;
    style.transparent = values.transparent != 0 ? 1 : 0;
    style.MakeFont();
}

// --- Simple text. ---

TextDlgValues From(const CMMI_TxtItem& item)
{
    return {item.text, StyleFrom(item.style)};
}

void AtOnce(const TextDlgValues& values, CMMI_TxtItem& item)
{
    StoreStyleAtOnce(values.style, item.style);
}

void OnOk(const TextDlgValues& values, CMMI_TxtItem& item, QPainter& painter)
{
    item.text = values.text.left(PropertyRules::kMaxSimpleText);
    StoreStyleOnOk(values.style, item.style);
    item.FitToText(painter);
    item.dirty = 1;
}

// --- Hot text. ---

HotTextDlgValues From(const CMMI_HotTxtItem& item, const QList<QByteArray>& connections)
{
    HotTextDlgValues values;
    values.point = PointFrom(connections, item.request, 0);
    const bool registers = item.request.function == kWriteRegister || item.request.function == kWriteRegisters;
    if (!registers)
        values.point.function = kWriteCoils;
    values.text = item.text;
    values.style = StyleFrom(item.style);
    values.borderColor = item.borderColor;
    values.borderWidth = item.borderWidth;
    values.length = item.request.quantity;
    values.data.assign(item.request.data.begin(), item.request.data.begin() + PropertyRules::kMaxWriteLength);
    return values;
}

void AtOnce(const HotTextDlgValues& values, CMMI_HotTxtItem& item)
{
    item.request.function = static_cast<uint8_t>(values.point.function);
    StoreStyleAtOnce(values.style, item.style);
    item.borderColor = values.borderColor;
    if (values.dataEdited)
        std::copy_n(values.data.begin(), std::min<size_t>(values.data.size(), item.request.data.size()),
                    item.request.data.begin());
}

void OnOk(const HotTextDlgValues& values, CMMI_HotTxtItem& item, QPainter& painter)
{
    AtOnce(values, item);
    StorePoint(values.point, item.request);
    item.request.quantity = static_cast<uint16_t>(PropertyRules::WriteLength(values.length));
    item.text = values.text;
    item.borderWidth = std::max(values.borderWidth, 0);
    StoreStyleOnOk(values.style, item.style);
    item.FitToText(painter);
    item.dirty = 1;
}

// --- Rectangle and ellipse. ---

RectDlgValues From(const CMMI_RectItem& item)
{
    return {0,
            SideOf(item.rect.Width()),
            SideOf(item.rect.Height()),
            item.transparent,
            item.fillColor,
            item.lineWidth,
            item.lineColor};
}

void AtOnce(const RectDlgValues& values, CMMI_RectItem& item)
{
    item.transparent = values.transparent != 0 ? 1 : 0;
    item.fillColor = values.fillColor;
    item.lineColor = values.lineColor;
    item.dirty = 1;
}

void OnOk(const RectDlgValues& values, CMMI_RectItem& item)
{
    AtOnce(values, item);
    PropertyRules::SetSize(item.rect, values.width, values.height);
    item.lineWidth = std::max(values.lineWidth, 0);
}

// --- Bitmap. ---

BmpDlgValues From(const CMMI_BmpItem& item)
{
    return {0, item.fileName, SideOf(item.rect.Width()), SideOf(item.rect.Height())};
}

void OnOk(const BmpDlgValues& values, CMMI_BmpItem& item)
{
    PropertyRules::SetSize(item.rect, values.width, values.height);
    if (values.fileName != item.fileName) {
        item.fileName = values.fileName;
        item.LoadBitmap();
    }
    item.dirty = 1;
}

// --- Trend chart and its pens. ---

PenDlgValues PenFrom(const TrendPen& pen, const QList<QByteArray>& connections)
{
    PenDlgValues values;
    values.enabled = pen.enabled;
    values.point = PointFrom(connections, pen.request, 0);
    values.point.function = pen.request.function == kInputRegister ? kInputRegister : kHoldingRegister;
    values.scaling = {pen.format, pen.scaledLow, pen.scaledHigh, pen.rawLow, pen.rawHigh};
    values.chartHigh = pen.chartHigh;
    values.chartLow = pen.chartLow;
    values.penWidth = pen.penWidth;
    values.penColor = pen.penColor;
    return values;
}

void StorePen(const PenDlgValues& values, TrendPen& pen)
{
    pen.enabled = values.enabled != 0 ? 1 : 0;
    StorePoint(values.point, pen.request);
    pen.request.quantity = PropertyRules::QuantityForFormat(values.scaling.format);
    pen.format = values.scaling.format;
    pen.scaledLow = values.scaling.scaledLow;
    pen.scaledHigh = values.scaling.scaledHigh;
    pen.rawLow = values.scaling.rawLow;
    pen.rawHigh = values.scaling.rawHigh;
    pen.chartHigh = values.chartHigh;
    pen.chartLow = values.chartLow;
    pen.penWidth = std::max(values.penWidth, 0);
    pen.penColor = values.penColor;
}

TrendDlgValues From(const CMMI_TrendItem& item, const QList<QByteArray>& connections)
{
    TrendDlgValues values;
    values.width = SideOf(item.rect.Width());
    values.height = SideOf(item.rect.Height());
    values.borderWidth = item.borderWidth;
    values.timeSpan = item.timeSpan;
    values.spanInSeconds = item.spanInSeconds;
    values.maxPoints = item.maxPoints;
    values.showScale = item.showScale;
    values.showBorder = item.showBorder;
    values.showGrid = item.showGrid;
    values.backColor = item.backColor;
    values.borderColor = item.borderColor;
    for (size_t i = 0; i < values.pens.size(); ++i)
        values.pens[i] = PenFrom(item.pens[i], connections);
    return values;
}

void AtOnce(const TrendDlgValues& values, CMMI_TrendItem& item)
{
    item.spanInSeconds = values.spanInSeconds != 0 ? 1 : 0;
    item.backColor = values.backColor;
    item.borderColor = values.borderColor;
    for (size_t i = 0; i < values.pens.size(); ++i) {
        if (values.penEdited[i]) {
            StorePen(values.pens[i], item.pens[i]);
        } else if (values.penRangeEdited[i]) {
            const ScalingValues& range = values.pens[i].scaling;
            item.pens[i].scaledLow = range.scaledLow;
            item.pens[i].scaledHigh = range.scaledHigh;
            item.pens[i].rawLow = range.rawLow;
            item.pens[i].rawHigh = range.rawHigh;
        }
    }
    item.dirty = 1;
}

void OnOk(const TrendDlgValues& values, CMMI_TrendItem& item)
{
    AtOnce(values, item);
    PropertyRules::SetSize(item.rect, values.width, values.height);
    item.borderWidth = std::max(values.borderWidth, 0);
    const bool seconds = item.spanInSeconds != 0;
    item.timeSpan =
        std::clamp(values.timeSpan, PropertyRules::TimeSpanMin(seconds), PropertyRules::TimeSpanMax(seconds));
    item.maxPoints = std::clamp(values.maxPoints, PropertyRules::kMinPoints, PropertyRules::kMaxPoints);
    item.showScale = values.showScale != 0 ? 1 : 0;
    item.showBorder = values.showBorder != 0 ? 1 : 0;
    item.showGrid = values.showGrid != 0 ? 1 : 0;
    item.countdown = item.SamplePeriod();
}

} // namespace PropertyStore
