// The rules behind the item property dialogs, without a widget: what an
// entry turns into, the enumeration list lines, presetting from an item and
// what is stored at once (kept after "&Delete") or only on "&Update".
#include "forms/CMMI_BarItem.h"
#include "forms/CMMI_DialItem.h"
#include "forms/CMMI_DiscreteItem.h"
#include "forms/CMMI_HotTxtItem.h"
#include "forms/CMMI_RegisterBitItem.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/CMMI_TextEnumItem.h"
#include "forms/CMMI_TrendItem.h"
#include "forms/EnumerationList.h"
#include "forms/PropertyRules.h"
#include "forms/PropertyStore.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

using namespace PropertyRules;
using namespace PropertyStore;

// Initialised before main runs, hence before any QGuiApplication exists, so making the default
// LogFont must not depend on one.
const LogFont kFont = LogFont::DisplayDefault();

// Text items fit themselves with a painter's metrics; fonts need the GUI.
struct Fit
{
    // The member order matters. QGuiApplication keeps a reference to argc, so argc must come first
    // and outlive it. The painter comes last because it needs the image, and it is destroyed
    // first, while the image and the application still exist.
    int argc = 0;
    QGuiApplication gui{argc, nullptr};
    QImage image{8, 8, QImage::Format_RGB32};
    QPainter painter{&image};
};

TEST(PropertyRules, QuantityFollowsTheFormat)
{
    // Indexed by format: two registers for floats and longs, four for doubles, one for the rest.
    const uint16_t expected[13] = {1, 1, 1, 1, 2, 2, 4, 4, 1, 1, 1, 2, 2};
    for (int format = 0; format < 13; ++format)
        EXPECT_EQ(QuantityForFormat(format), expected[format]) << format;
    // A format outside 0..12 still gives a usable quantity of one register.
    EXPECT_EQ(QuantityForFormat(13), 1);
    EXPECT_EQ(QuantityForFormat(-1), 1);
}

TEST(PropertyRules, EntriesBecomeStoredValues)
{
    // Decimals from 0 to 8 are kept. Anything else falls back to 2 and is not clamped to the
    // nearest limit, so 9 becomes 2, not 8.
    struct Case
    {
        int32_t entered;
        int32_t decimals;
    } cases[] = {{0, 0}, {8, 8}, {9, 2}, {12, 2}, {-1, 2}, {INT32_MIN, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(DecimalsFromEntry(c.entered), c.decimals) << c.entered;
    // Slave and address entries keep their low bits: 257 - 256 = 1 in 8 bits, 65537 - 65536 = 1 in
    // 16 bits, and negative entries wrap to the top. The write length is clamped to 1..128
    // instead.
    EXPECT_EQ(SlaveFromEntry(257), 1);
    EXPECT_EQ(SlaveFromEntry(-1), 255);
    EXPECT_EQ(AddressFromEntry(65537), 1);
    EXPECT_EQ(AddressFromEntry(-2), 0xFFFE);
    EXPECT_EQ(WriteLength(0), 1);
    EXPECT_EQ(WriteLength(-5), 1);
    EXPECT_EQ(WriteLength(129), 128);
    EXPECT_EQ(WriteLength(17), 17);
}

TEST(PropertyRules, FormatListsAndRange)
{
    // The flag changes the order of the texts: the same one stands at 12 in one list and at 11 in
    // the other. An index is therefore meaningful only together with the flag that made its list.
    EXPECT_EQ(FormatTexts(true).indexOf("Long Integer"), 12);
    EXPECT_EQ(FormatTexts(false).indexOf("Long Integer"), 11);
    EXPECT_EQ(FormatTexts(true).size(), 13);
    // These are the formats that convert through a scaled range; the others ignore it. Formats 9
    // and 10 have a raw range as well, which the ScalingFor checks below tell apart.
    for (int format = 0; format < 13; ++format)
        EXPECT_EQ(RangeEnabled(format), format == 2 || format == 3 || format == 9 || format == 10) << format;
    EXPECT_EQ(ScalingFor(9), Scaling::RawUnsigned);
    EXPECT_EQ(ScalingFor(10), Scaling::RawSigned);
    EXPECT_EQ(ScalingFor(3), Scaling::ScaledOnly);
}

TEST(PropertyRules, TrendAndDialLimits)
{
    EXPECT_EQ(TimeSpanMin(false), 1);
    // Both upper limits are one day: 1440 minutes or 86400 seconds.
    EXPECT_EQ(TimeSpanMax(false), 1440);
    EXPECT_EQ(TimeSpanMin(true), 10);
    EXPECT_EQ(TimeSpanMax(true), 86400);
    // A stored length of 0 means not set yet and is preset to half the height of 60, here the
    // shorter side. A length other than 0 is kept, as the next line shows.
    EXPECT_EQ(PresetNeedleLength(0, ItemRect{10, 10, 110, 70}), 30);
    EXPECT_EQ(PresetNeedleLength(7, ItemRect{10, 10, 110, 70}), 7);
    EXPECT_EQ(PresetNeedleLength(0, ItemRect{10, 10, 0, 0}), 0); // an inverted rectangle gives no negative length
    // Left plus the new width passes INT32_MAX, so the sum has to be made in a wider type before
    // it is limited to kMaxSide. The negative height counts as 0 and leaves bottom equal to top.
    ItemRect rect{INT32_MAX - 5, 0, 0, 0};
    SetSize(rect, 100, -3);
    EXPECT_EQ(rect.right, kMaxSide);
    EXPECT_EQ(rect.bottom, 0);
}

TEST(EnumerationList, LinesAreZeroPaddedSortedAndReplaceTheirValue)
{
    // Padding to five digits makes the order of the texts the order of the numbers for all 16-bit
    // values: without it 20 would sort before 3.
    EXPECT_EQ(EnumerationList::Line({1, "Running"}), "00001: Running");
    EXPECT_EQ(EnumerationList::Line({12345, "x"}), "12345: x");
    EXPECT_EQ(EnumerationList::Line({0, ""}), "00000: ");
    QList<QByteArray> lines;
    EnumerationList::Insert(lines, {20, "Twenty"});
    EnumerationList::Insert(lines, {3, "Three"});
    // The same value again replaces the line instead of adding a second one, so each value has one
    // text.
    EnumerationList::Insert(lines, {20, "Again"});
    EXPECT_EQ(lines, (QList<QByteArray>{"00003: Three", "00020: Again"}));
    // Values of six digits and more keep their text whole.
    EnumerationList::Insert(lines, {4000000000u, "Big"});
    // Inserted after the larger value but listed before it, as the entries checked below show.
    EnumerationList::Insert(lines, {100000, "Wide"});
    const std::vector<CTextEnumeration> entries = EnumerationList::Entries(lines);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2], (CTextEnumeration{100000, "Wide"}));
    EXPECT_EQ(entries[3], (CTextEnumeration{4000000000u, "Big"}));
    // The line is split at its first colon, so the text itself may contain more of them.
    EXPECT_EQ(EnumerationList::EntryOf("00007: a: b"), (CTextEnumeration{7, "a: b"}));
}

TEST(PropertyStore, ConnectionDropDown)
{
    CModbusMsg request;
    // A request naming no connection selects the first one on offer; with none on offer the name
    // stays empty.
    request.connectionName.clear();
    PointValues none = PointFrom({"A", "B"}, request, 0);
    EXPECT_EQ(none.ConnectionName(), "A");
    PointValues empty = PointFrom({}, request, 0);
    EXPECT_EQ(empty.ConnectionName(), "");
    request.connectionName = "B";
    EXPECT_EQ(PointFrom({"A", "B"}, request, 0).selected, 1);
    // A connection not open now stays the item's.
    request.connectionName = "Plant";
    PointValues kept = PointFrom({"A"}, request, 0);
    // The missing connection is appended and selected. Otherwise opening the dialog and pressing
    // OK would move the item to another connection unnoticed.
    EXPECT_EQ(kept.connections, (QList<QByteArray>{"A", "Plant"}));
    EXPECT_EQ(kept.ConnectionName(), "Plant");
}

TEST(PropertyStore, RegisterAtOnceAndOnOk)
{
    Fit fit;
    CMMI_RegisterItem item(kFont);
    item.writeEnabled = 1;
    item.request.function = 3;
    RegisterDlgValues values = From(item, {"C1"});
    EXPECT_EQ(values.point.function, kHoldingRegister);
    // "INPUT REGISTER", a new format, then "&Delete".
    values.point.function = kInputRegister;
    values.point.writeEnabled = 0;
    // Marks that the flag was cleared by deleting, which AtOnce stores immediately. The other
    // changes made here show which fields it takes along (the format) and which wait for OnOk
    // (point type, slave, decimals).
    values.point.writeClearedAtOnce = true;
    values.scaling.format = 12;
    values.decimals = 12;
    values.point.slave = 300;
    AtOnce(values, item);
    EXPECT_EQ(item.writeEnabled, 0);
    EXPECT_EQ(item.format, 12);
    EXPECT_EQ(item.request.function, 3); // point type itself only on OK
    EXPECT_EQ(item.request.node, 0);
    OnOk(values, item, fit.painter);
    EXPECT_EQ(item.request.function, 4);
    EXPECT_EQ(item.request.quantity, 2);
    // 300 - 256 = 44: the slave entry goes through the same 8-bit narrowing as SlaveFromEntry.
    EXPECT_EQ(item.request.node, 44);
    EXPECT_EQ(item.decimals, 2);
    EXPECT_EQ(item.request.connectionName, "C1");
    EXPECT_GT(item.rect.Width(), 0); // fitted to its text
}

TEST(PropertyStore, WriteEnabledOnlyForTheWritablePointType)
{
    Fit fit;
    CMMI_DiscreteItem discrete(kFont);
    DiscreteDlgValues d = From(discrete, {});
    EXPECT_EQ(d.point.function, kInputStatus); // function 0 of a new item counts as input
    d.point.writeEnabled = 1;
    OnOk(d, discrete, fit.painter);
    // An input cannot be written, so OnOk drops the flag from the item. The dialog values keep it,
    // which is why choosing the coil type below is enough to enable writing.
    EXPECT_EQ(discrete.writeEnabled, 0);
    d.point.function = kCoilStatus;
    OnOk(d, discrete, fit.painter);
    EXPECT_EQ(discrete.writeEnabled, 1);
    EXPECT_EQ(discrete.request.quantity, 1);

    CMMI_RegisterBitItem bit(kFont);
    DiscreteDlgValues b = From(bit, {});
    b.point.function = kHoldingRegister;
    b.point.writeEnabled = 1;
    // The largest index a 16-bit word has is 15, and OnOk limits the entry to it.
    b.bitIndex = 40; // never more than the word's bits
    OnOk(b, bit, fit.painter);
    EXPECT_EQ(bit.writeEnabled, 1);
    EXPECT_EQ(bit.request.function, 3);
    EXPECT_EQ(bit.bitIndex, 15);
}

TEST(PropertyStore, DiscreteBitmapsTakeTheTypedSizeAndTextFitsTheLongerState)
{
    Fit fit;
    CMMI_DiscreteItem item(kFont);
    item.rect = {10, 20, 15, 25};
    DiscreteDlgValues values = From(item, {});
    EXPECT_EQ(values.width, 5);
    values.useBitmaps = 1;
    // Neither file exists, so the bitmaps stay null. The size must then come from the typed width
    // and height, measured from the unchanged top left corner: 10 + 64 = 74 and 20 + 32 = 52.
    values.zeroText = "/nonexistent/zero.bmp";
    values.oneText = "/nonexistent/one.bmp";
    values.width = 64;
    values.height = 32;
    OnOk(values, item, fit.painter);
    EXPECT_EQ(item.rect, (ItemRect{10, 20, 74, 52}));
    EXPECT_TRUE(item.zeroBitmap.isNull());

    values.useBitmaps = 0;
    values.zeroText = "Off";
    values.oneText = "Running fast";
    OnOk(values, item, fit.painter);
    // Measured while one state is the long text. Shortening that text must shrink the rectangle
    // again, so fitting starts afresh and does not merely grow it.
    const int64_t longer = item.rect.Width();
    values.oneText = "On";
    OnOk(values, item, fit.painter);
    EXPECT_GT(longer, item.rect.Width());
}

TEST(PropertyStore, BarDialTrendAndHotText)
{
    Fit fit;
    CMMI_BarItem bar(kFont);
    BarDlgValues b = From(bar, {});
    b.vertical = 0;
    b.highLimit = 5.0f;
    // The orientation is stored at once, the limits not until OnOk.
    AtOnce(b, bar);
    EXPECT_EQ(bar.vertical, 0);
    EXPECT_EQ(bar.highLimit, 0.0f);
    // No painter is passed: bars, dials and trends keep their rectangle and are not fitted to a
    // text.
    OnOk(b, bar);
    EXPECT_EQ(bar.highLimit, 5.0f);

    CMMI_DialItem dial(kFont);
    dial.rect = {0, 0, 80, 60};
    dial.needleX = 0;
    dial.needleY = 5;
    DialDlgValues d = From(dial, {});
    EXPECT_EQ(d.center, 0); // (0, 5) is an explicit pivot
    EXPECT_EQ(d.needleLength, 30);
    // Centring is stored as the pivot (0, 0), so a pivot with one coordinate other than 0 has to
    // be read as explicit.
    d.center = 1;
    // Limited to 360, not wrapped round to 40.
    d.zeroAngle = 400.0f;
    OnOk(d, dial);
    EXPECT_EQ(dial.needleX, 0);
    EXPECT_EQ(dial.needleY, 0);
    EXPECT_EQ(dial.zeroAngle, 360.0f);
    EXPECT_EQ(dial.needleLength, 30);

    CMMI_TrendItem trend;
    TrendDlgValues t = From(trend, {});
    t.spanInSeconds = 1;
    t.timeSpan = 10;
    t.maxPoints = 0;
    t.pens[2].enabled = 1;
    t.pens[2].scaling.format = 6;
    // Marks the pen as edited before its values are handed to AtOnce. Format 6 then brings its
    // quantity of four registers with it.
    t.penEdited[2] = true;
    AtOnce(t, trend);
    EXPECT_EQ(trend.spanInSeconds, 1);
    EXPECT_EQ(trend.pens[2].request.quantity, 4);
    OnOk(t, trend);
    EXPECT_EQ(trend.maxPoints, 1);
    // A span of 10 s over one point gives a period of 10 * 1000 / 1 ms, and OnOk restarts the
    // countdown with it. The entry of 0 points has to become 1 first, or the division would fail.
    EXPECT_EQ(trend.countdown, 10000);

    CMMI_HotTxtItem hot(kFont);
    hot.request.function = kWriteRegister;
    HotTextDlgValues h = From(hot, {});
    EXPECT_EQ(h.point.function, kWriteRegister); // shown as a register write, kept as 6
    // Stored as 1, the shortest write that WriteLength allows.
    h.length = 0;
    h.data[0] = 0x1234;
    AtOnce(h, hot);
    EXPECT_EQ(hot.request.function, kWriteRegister);
    EXPECT_EQ(hot.request.data[0], 0); // the data goes in only from "Write Data"
    h.dataEdited = true;
    OnOk(h, hot, fit.painter);
    EXPECT_EQ(hot.request.quantity, 1);
    EXPECT_EQ(hot.request.data[0], 0x1234);
}

TEST(PropertyStore, TextEnumerationRebuildsItsEntriesSorted)
{
    Fit fit;
    CMMI_TextEnumItem item(kFont);
    // Unsorted and with 5 twice. Building the lines sorts them and lets the later text win, as
    // inserting them one by one would.
    item.entries = {{5, "Five"}, {1, "One"}, {5, "Later five"}};
    TextEnumDlgValues values = From(item, {});
    EXPECT_EQ(values.lines, (QList<QByteArray>{"00001: One", "00005: Later five"}));
    EnumerationList::Insert(values.lines, {3, "Three"});
    // An enumeration reads a single register, so OnOk sets the quantity back to 1 whatever the
    // item held.
    item.request.quantity = 7;
    OnOk(values, item, fit.painter);
    ASSERT_EQ(item.entries.size(), 3u);
    EXPECT_EQ(item.entries[1], (CTextEnumeration{3, "Three"}));
    EXPECT_EQ(item.request.quantity, 1);
}

} // namespace
