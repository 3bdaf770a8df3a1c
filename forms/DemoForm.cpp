#include "forms/DemoForm.h"

#include "forms/CFormItems.h"
#include "forms/CMMI_BarItem.h"
#include "forms/CMMI_BmpItem.h"
#include "forms/CMMI_DialItem.h"
#include "forms/CMMI_DiscreteItem.h"
#include "forms/CMMI_EllipseItem.h"
#include "forms/CMMI_HotTxtItem.h"
#include "forms/CMMI_RectItem.h"
#include "forms/CMMI_RegisterBitItem.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/CMMI_TextEnumItem.h"
#include "forms/CMMI_TrendItem.h"
#include "forms/CMMI_TxtItem.h"
#include "forms/ItemFactory.h"
#include "scan/CKestrov64Doc.h"

#include <QFile>

namespace DemoForm {

namespace {

constexpr uint8_t kCoils = TQ_FN_READ_COILS;
constexpr uint8_t kHolding = TQ_FN_READ_HOLDING_REGISTERS;
constexpr int32_t kScanRate = 250;

// Keeps references to the list, font and connection, so it must not outlive them.
struct Builder
{
    CFormItems& list;
    const LogFont& font;
    const QByteArray& connection;
    QByteArray pictures;

    template <typename T>
    T& Add(int32_t type, ItemRect rect)
    {
        // The factory chooses the class from the type code, and T must be that class or a base of
        // it; otherwise the cast throws std::bad_cast before the item is listed. The returned
        // reference stays usable because only the pointer moves into the list.
        auto item = ItemFactory::Create(type, font);
        item->rect = rect;
        T& typed = dynamic_cast<T&>(*item);
        list.items.push_back(std::move(item));
        return typed;
    }
    void Point(CModbusMsg& r, uint8_t function, uint16_t address, uint16_t quantity = 1) const
    {
        r.connectionName = connection;
        r.node = 1;
        r.function = function;
        r.address = address;
        r.quantity = quantity;
    }
    QByteArray Picture(const char* name) const { return pictures + name; }
};

} // namespace

void Fill(CKestrov64Doc& doc, const QByteArray& connection, const QString& pictureDir)
{
    CFormItems* list = CFormItems::Of(doc);
    if (!list)
        return;
    doc.Poll().SetConnectionName(connection);
    doc.Poll().SetScanRate(kScanRate);
    Builder b{*list, doc.Display().Font(), connection, QFile::encodeName(pictureDir) + '/'};

    auto& title = b.Add<CMMI_TxtItem>(1, {12, 8, 300, 28});
    title.text = "Tank 1 - Kestrov64 demo form";
    title.style.useDefaultFont = 0;
    title.style.logFont.lfHeight = -18;
    title.style.logFont.lfWeight = 700;
    title.style.textColor = ColorRef(0x00602000);
    title.style.MakeFont();

    auto& frame = b.Add<CMMI_RectItem>(4, {8, 36, 372, 236});
    frame.lineWidth = 2;
    frame.lineColor = ColorRef(0x00806040);

    auto& tank = b.Add<CMMI_BmpItem>(5, {16, 48, 176, 168});
    tank.fileName = b.Picture("form_tank.bmp");
    tank.LoadBitmap();

    // The level: the ramp as a bar beside the tank, and as a number.
    auto& level = b.Add<CMMI_BarItem>(6, {184, 48, 208, 168});
    b.Point(level.request, kHolding, 1);
    level.lowLimit = 0;
    level.highLimit = 999;
    level.style.textColor = ColorRef(0x00C08000);
    level.style.backColor = ColorRef(0x00FFFFFF);
    level.showBorder = 1;
    level.borderWidth = 1;
    level.borderColor = ColorRef(0);

    auto& levelText = b.Add<CMMI_RegisterItem>(3, {16, 176, 80, 192});
    b.Point(levelText.request, kHolding, 1);

    auto& state = b.Add<CMMI_TextEnumItem>(10, {16, 200, 120, 216});
    b.Point(state.request, kHolding, 1);
    state.format = 9; // the ramp's lower half reads 1, the upper half 2
    state.rawLow = 499;
    state.rawHigh = 500;
    state.scaledLow = 1;
    state.scaledHigh = 2;
    state.entries = {{1, "Filling"}, {2, "Nearly full"}};

    // The same ramp in percent on the dial.
    auto& dial = b.Add<CMMI_DialItem>(8, {220, 44, 364, 188});
    b.Point(dial.request, kHolding, 1);
    dial.format = 9;
    dial.rawLow = 0;
    dial.rawHigh = 999;
    dial.scaledLow = 0;
    dial.scaledHigh = 100;
    dial.needleLength = 60;
    dial.needleWidth = 3;
    dial.faceFile = b.Picture("form_dial_face.bmp");
    dial.LoadFace();

    auto& sine = b.Add<CMMI_RegisterItem>(3, {220, 200, 300, 216});
    b.Point(sine.request, kHolding, 2);
    sine.format = 8;
    sine.decimals = 0;

    auto& lamp = b.Add<CMMI_DiscreteItem>(2, {392, 44, 424, 76});
    b.Point(lamp.request, kCoils, 1);
    lamp.useBitmaps = 1;
    lamp.zeroText = b.Picture("form_lamp_off.bmp");
    lamp.oneText = b.Picture("form_lamp_on.bmp");
    lamp.LoadBitmaps();

    auto& blink = b.Add<CMMI_DiscreteItem>(2, {432, 52, 520, 68});
    b.Point(blink.request, kCoils, 1);
    blink.zeroText = "Pump off";
    blink.oneText = "Pump on";

    auto& parity = b.Add<CMMI_RegisterBitItem>(11, {392, 88, 520, 104});
    b.Point(parity.request, kHolding, 3);
    parity.zeroText = "Count even";
    parity.oneText = "Count odd";
    parity.style.transparent = 0;
    parity.style.backColor = ColorRef(0x00E0FFFF);
    parity.writeEnabled = 1; // a double-click sets the counter's parity

    auto& marker = b.Add<CMMI_EllipseItem>(9, {392, 116, 420, 144});
    marker.transparent = 0;
    marker.fillColor = ColorRef(0x0000C000);

    auto& reset = b.Add<CMMI_HotTxtItem>(12, {432, 116, 540, 140});
    reset.text = "Reset count";
    reset.borderWidth = 2;
    reset.style.backColor = ColorRef(0x00D0D0D0);
    b.Point(reset.request, TQ_FN_WRITE_MULTIPLE_REGISTERS, 3); // writes 0 to the counter
    reset.request.data[0] = 0;

    auto& trend = b.Add<CMMI_TrendItem>(7, {8, 248, 372, 400});
    trend.showBorder = trend.showGrid = trend.showScale = 1;
    trend.backColor = ColorRef(0x00FFFFFF);
    trend.borderColor = ColorRef(0x00808080);
    trend.timeSpan = 20;
    trend.spanInSeconds = 1;
    trend.maxPoints = 80;
    trend.countdown = trend.SamplePeriod();
    TrendPen& ramp = trend.pens[0];
    ramp.enabled = 1;
    b.Point(ramp.request, kHolding, 1);
    ramp.chartLow = 0;
    ramp.chartHigh = 1000;
    ramp.penColor = ColorRef(0x00C08000);
    ramp.penWidth = 2;
    TrendPen& wave = trend.pens[1];
    wave.enabled = 1;
    b.Point(wave.request, kHolding, 2);
    wave.format = 8;
    wave.chartLow = -1000;
    wave.chartHigh = 1000;
    wave.penColor = ColorRef(0x000000FF);
}

void FillBench(CKestrov64Doc& doc, const QByteArray& connection, int items, int32_t scanRate)
{
    CFormItems* list = CFormItems::Of(doc);
    if (!list)
        return;
    doc.Poll().SetConnectionName(connection);
    doc.Poll().SetScanRate(scanRate);
    Builder b{*list, doc.Display().Font(), connection, {}};
    constexpr int kTrends = 4;
    constexpr int kPoints = 20;
    constexpr int kColumns = 16;
    constexpr int kCellWidth = 70, kCellHeight = 36;
    const int32_t kinds[] = {3, 2, 6, 8, 10, 11};
    for (int i = 0; i < items; ++i) {
        const uint16_t address = uint16_t(1 + i % kPoints);
        const int32_t left = 4 + (i % kColumns) * kCellWidth, top = 4 + (i / kColumns) * kCellHeight;
        const ItemRect cell{left, top, left + kCellWidth - 6, top + kCellHeight - 6};
        if (i < kTrends) {
            // The trends go first, so that the value items lie over no chart.
            auto& trend = b.Add<CMMI_TrendItem>(7, cell);
            trend.timeSpan = 10;
            trend.spanInSeconds = 1;
            trend.maxPoints = 50;
            trend.countdown = trend.SamplePeriod();
            for (int p = 0; p < 2; ++p) {
                TrendPen& pen = trend.pens[size_t(p)];
                pen.enabled = 1;
                b.Point(pen.request, kHolding, uint16_t(1 + p));
                pen.format = p == 1 ? 8 : 0;
                pen.chartLow = p == 1 ? -1000 : 0;
                pen.chartHigh = 1000;
            }
            continue;
        }
        const int32_t kind = kinds[i % std::size(kinds)];
        CMMI_Item& item = b.Add<CMMI_Item>(kind, cell);
        if (auto* value = dynamic_cast<CMMI_RegisterItem*>(&item)) {
            b.Point(value->request, kHolding, address);
            if (auto* bar = dynamic_cast<CMMI_BarItem*>(value))
                bar->highLimit = 1000;
            if (auto* names = dynamic_cast<CMMI_TextEnumItem*>(value))
                names->entries = {{0, "zero"}, {1, "one"}, {2, "two"}};
        } else if (auto* discrete = dynamic_cast<CMMI_DiscreteItem*>(&item)) {
            b.Point(discrete->request, discrete->type == 2 ? kCoils : kHolding, address);
        }
    }
}

} // namespace DemoForm
