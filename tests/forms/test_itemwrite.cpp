// What a write from a form item sends: every value format's words and limits,
// the coil and register-bit writes, the enumeration's chosen value, and the
// items that write nothing. Reading back each written representation under
// the item's own format gives the value again.
#include "forms/CMMI_BarItem.h"
#include "forms/CMMI_DialItem.h"
#include "forms/CMMI_DiscreteItem.h"
#include "forms/CMMI_HotTxtItem.h"
#include "forms/CMMI_RegisterBitItem.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/CMMI_TextEnumItem.h"
#include "forms/CMMI_TrendItem.h"
#include "forms/ItemFactory.h"
#include "forms/ItemType.h"
#include "forms/ItemWrite.h"
#include "forms/WriteAsk.h"
#include "link/CModbusMsg.h"
#include "scan/RequestKind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <vector>

namespace {

using ItemValue::Scaling;

// Answers the items' questions from a list and remembers what was asked.
struct ScriptedAsk : IWriteAsk
{
    // Each AskValue call takes one entry from the front. A nullopt entry and an empty queue both
    // answer as a cancelled question.
    std::deque<std::optional<float>> values;
    // An index into the offered texts, not an entry's value. Unlike the values it is not used up,
    // so it answers every question until a test changes it.
    std::optional<size_t> choice;
    struct Asked
    {
        float low, high, initial;
    };
    // Grows across calls and is never emptied by the questions themselves, so a test that counts
    // questions clears it first.
    std::vector<Asked> asked;
    std::vector<std::vector<QByteArray>> offered;
    std::optional<float> AskValue(float low, float high, float initial) override
    {
        // Recorded before the script is consulted, so a question that ends in a cancel is counted
        // too.
        asked.push_back({low, high, initial});
        if (values.empty())
            return std::nullopt;
        auto v = values.front();
        values.pop_front();
        return v;
    }
    std::optional<size_t> AskChoice(const std::vector<QByteArray>& texts) override
    {
        offered.push_back(texts);
        return choice;
    }
};

// Creates the item through the factory, as a form would, and hands it back under its concrete type
// so that a test can set the kind's own fields.
template <typename T>
std::unique_ptr<T> Make(int32_t type)
{
    auto item = ItemFactory::Create(type, LogFont::DisplayDefault());
    auto* typed = dynamic_cast<T*>(item.get());
    EXPECT_NE(typed, nullptr);
    // Ownership moves from the base pointer to the typed one. Both point at the same object, so
    // the first has to let go before the second takes over, or the item would be deleted twice.
    item.release();
    return std::unique_ptr<T>(typed);
}

// Addresses a request as a polled one: the function given here is the reading function, and the
// write built from it must replace it while keeping connection, node and address.
void Point(CModbusMsg& r, uint8_t function, uint16_t address)
{
    r.connectionName = "plant";
    r.node = 17;
    r.function = function;
    r.address = address;
    r.quantity = 1;
}

} // namespace

// Each row gives a scaling, an entered value and the exact message part expected. The words are
// compared in sending order, which is where the plain and swapped formats differ.
TEST(ItemWriteWords, EveryFormatWritesItsRepresentation)
{
    struct Case
    {
        const char* name;
        Scaling scaling;
        float x;
        uint8_t function;
        uint16_t quantity;
        std::vector<uint16_t> words;
    };
    // A scaling lists the format, the scaled low and high, then the raw low and high. Scaled
    // values are interpolated and truncated: 50 of 0..100 gives 0.5 * 4095 = 2047.5, sent as 2047,
    // and 25 in the range 100..0 gives 0.75 * 9999 = 7499.25, sent as 7499. The raw range spanning
    // int32 has a width of 2^32 - 1, so its middle is -0.5 and truncates to 0. Plain floats send
    // the low word first, plain longs the high word first.
    const Case cases[] = {
        {"unsigned", {0}, 1234.9f, 6, 1, {1234}},
        {"hex keeps the low 16 bits", {1}, 65535.0f, 6, 1, {0xFFFF}},
        {"signed -1", {8}, -1.0f, 6, 1, {0xFFFF}},
        {"signed truncates towards zero", {8}, -2.7f, 6, 1, {0xFFFE}},
        {"4095 half of 0..100", {2, 0, 100}, 50.0f, 6, 1, {2047}},
        {"4095 above the range", {2, 0, 100}, 100.5f, 6, 1, {4095}},
        {"4095 below the range", {2, 0, 100}, -1.0f, 6, 1, {0}},
        {"4095 at the top", {2, 0, 100}, 100.0f, 6, 1, {4095}},
        {"9999 quarter", {3, 0, 100}, 25.0f, 6, 1, {2499}},
        {"9999 range upside down", {3, 100, 0}, 25.0f, 6, 1, {7499}},
        {"4095 empty range", {2, 5, 5}, 5.0f, 6, 1, {0}},
        {"user unsigned middle", {9, 0, 10, 0, 1000}, 5.0f, 6, 1, {500}},
        {"user unsigned at the top", {9, 0, 10, 0, 1000}, 10.0f, 6, 1, {1000}},
        {"user unsigned at the bottom", {9, 0, 10, 100, 1000}, 0.0f, 6, 1, {100}},
        {"user signed negative raw", {10, -1, 1, -1000, 1000}, -0.5f, 6, 1, {uint16_t(-500)}},
        {"user raw range spanning int32", {9, 0, 1, INT32_MIN, INT32_MAX}, 0.5f, 6, 1, {0}},
        {"float 1.0", {4}, 1.0f, 16, 2, {0x0000, 0x3F80}},
        {"float swapped 1.0", {5}, 1.0f, 16, 2, {0x3F80, 0x0000}},
        {"double 1.0", {6}, 1.0f, 16, 4, {0, 0, 0, 0x3FF0}},
        {"double swapped 1.0", {7}, 1.0f, 16, 4, {0x3FF0, 0, 0, 0}},
        {"long -2", {11}, -2.0f, 16, 2, {0xFFFF, 0xFFFE}},
        {"long swapped -2", {12}, -2.0f, 16, 2, {0xFFFE, 0xFFFF}},
        {"long at the upper limit stays positive", {11}, 2147483648.0f, 16, 2, {0x7FFF, 0xFFFF}},
        {"long at the lower limit", {11}, -2147483648.0f, 16, 2, {0x8000, 0x0000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = ItemWrite::RegisterWords(c.scaling, c.x);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->function, c.function);
        EXPECT_EQ(w->quantity, c.quantity);
        // The data array is longer than the message, so the comparison stops after the words that
        // quantity covers.
        EXPECT_EQ(std::vector<uint16_t>(w->data.begin(), w->data.begin() + w->quantity), c.words);
    }
    // Formats run from 0 to 12; a number on either side of them gives no words at all instead of a
    // default representation.
    EXPECT_FALSE(ItemWrite::RegisterWords({13}, 1.0f));
    EXPECT_FALSE(ItemWrite::RegisterWords({-1}, 1.0f));
    // Floats far outside any integer range, and NaN, write without undefined
    // conversions.
    for (float x : {std::numeric_limits<float>::infinity(), -1e30f, std::numeric_limits<float>::quiet_NaN()})
        for (int32_t format : {0, 8, 9, 11, 12})
            EXPECT_TRUE(ItemWrite::RegisterWords({format, 0, 100}, x));
}

// What each format writes, its reading in the form gives back.
TEST(ItemWriteWords, ReadingTheWrittenWordsGivesTheValueBack)
{
    // The values are picked to survive the trip exactly, since the comparison has no tolerance.
    // The scaled rows use ranges where one unit is a whole number of raw steps, such as 0..9999 in
    // format 3. With 0..100 in format 2, 50 would be sent as 2047 and read back as slightly less
    // than 50.
    const struct
    {
        Scaling scaling;
        float x;
    } cases[] = {
        {{0}, 40000},
        {{1}, 0xABCD},
        {{8}, -1234},
        {{4}, -3.25f},
        {{5}, 1e-3f},
        {{6}, 6.5e7f},
        {{7}, -0.125f},
        {{11}, -70000},
        {{12}, 2000000000},
        {{3, 0, 9999}, 1234},
        {{2, 0, 4095}, 17},
        {{9, 0, 1000, 0, 1000}, 250},
        {{10, -100, 100, -1000, 1000}, -50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scaling.format);
        const auto w = ItemWrite::RegisterWords(c.scaling, c.x);
        ASSERT_TRUE(w);
        CModbusMsg reply;
        // The reply's quantity is not set from the write, so the reading has to know from the
        // format alone which words to combine.
        std::copy(w->data.begin(), w->data.end(), reply.data.begin());
        EXPECT_EQ(ItemValue::Scaled(reply, c.scaling), c.x);
    }
}

TEST(ItemWriteLimits, ByFormatAndTheMessageOutsideThem)
{
    // Formats 2, 3, 9 and 10 take their limits from the scaled range, the 16-bit ones from what a
    // word holds. The wide formats share the limits -2^31 and 2^31. The upper one is a step past
    // the largest long because a float cannot hold 2147483647; writing it as a long therefore has
    // to saturate to 0x7FFFFFFF.
    const struct
    {
        Scaling scaling;
        float low, high;
    } cases[] = {
        {{0}, 0, 65535},
        {{1}, 0, 65535},
        {{8}, -32768, 32767},
        {{2, -5, 20}, -5, 20},
        {{3, 1, 2}, 1, 2},
        {{9, 0, 10}, 0, 10},
        {{10, 30, -30}, -30, 30}, // stored upside down: still a range one can hit
        {{4}, -2147483648.0f, 2147483648.0f},
        {{7}, -2147483648.0f, 2147483648.0f},
        {{12}, -2147483648.0f, 2147483648.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scaling.format);
        const auto limits = ItemWrite::RegisterLimits(c.scaling);
        ASSERT_TRUE(limits);
        EXPECT_EQ(limits->low, c.low);
        EXPECT_EQ(limits->high, c.high);
    }
    EXPECT_FALSE(ItemWrite::RegisterLimits({13}));
    // CheckEntry returns an empty text for an accepted entry and the message to show for a refused
    // one. Both limits belong to the range. The value is compared unrounded, so -0.001 is refused
    // although it would print as -0.00 with two decimals, and NaN is refused as well.
    const ItemWrite::Limits onOff = ItemWrite::kOnOffLimits;
    EXPECT_EQ(ItemWrite::CheckEntry(2, onOff), "Please enter a value between 0.00 and 1.00");
    EXPECT_EQ(ItemWrite::CheckEntry(-0.001, onOff), "Please enter a value between 0.00 and 1.00");
    EXPECT_EQ(ItemWrite::CheckEntry(std::nan(""), onOff), "Please enter a value between 0.00 and 1.00");
    EXPECT_EQ(ItemWrite::CheckEntry(1, onOff), "");
    EXPECT_EQ(ItemWrite::CheckEntry(0, onOff), "");
    EXPECT_EQ(ItemWrite::CheckEntry(-40000, {-32768, 32767}), "Please enter a value between -32768.00 and 32767.00");
    // The text has no more digits than the float needs: 0.1f prints as 0.1, not as the longer
    // decimal expansion of its stored value.
    EXPECT_EQ(ItemWrite::ShortestText(0.1f), "0.1");
    EXPECT_EQ(ItemWrite::ShortestText(1.0f), "1");
    EXPECT_EQ(ItemWrite::ShortestText(-2.5f), "-2.5");
}

TEST(ItemWrite, CoilAndRegisterBitWrites)
{
    auto coil = Make<CMMI_DiscreteItem>(ItemType::Discrete);
    // Function 1 reads the coil; the write made from this request must use function 5 at the same
    // address.
    Point(coil->request, 1, 33);
    coil->request.data[0] = 1;
    coil->writeEnabled = 1;
    ScriptedAsk ask;
    // One answer for each of the next three questions: a fraction, a plain on, and a cancel.
    ask.values = {0.5f, 1.0f, std::nullopt};
    auto w = coil->MakeWriteRequest(ask);
    ASSERT_TRUE(w);
    ASSERT_EQ(ask.asked.size(), 1u);
    EXPECT_EQ(ask.asked[0].low, 0.0f);
    EXPECT_EQ(ask.asked[0].high, 1.0f);
    EXPECT_EQ(ask.asked[0].initial, 1.0f); // the coil is on
    EXPECT_EQ(w->function, 5);
    EXPECT_EQ(w->quantity, 1);
    EXPECT_EQ(w->data[0], 0); // 0.5 truncates to 0
    EXPECT_EQ(w->node, 17);
    EXPECT_EQ(w->address, 33);
    EXPECT_EQ(w->connectionName, "plant");
    EXPECT_EQ(w->kind, RequestKind::FormItem);
    EXPECT_EQ(coil->MakeWriteRequest(ask)->data[0], 1);
    EXPECT_FALSE(coil->MakeWriteRequest(ask)); // cancelled
    coil->writeEnabled = 0;
    EXPECT_FALSE(coil->MakeWriteRequest(ask));
    // Two answered questions and one cancelled. The call with writing disabled would have raised
    // the count to 4 had it asked before checking the flag.
    EXPECT_EQ(ask.asked.size(), 3u); // not asked when not write-enabled

    auto bit = Make<CMMI_RegisterBitItem>(ItemType::RegisterBit);
    Point(bit->request, 3, 40);
    bit->writeEnabled = 1;
    bit->bitIndex = 3;
    const struct
    {
        // The word of the last reply. A single bit cannot be written with function 6, so the whole
        // word is sent back with one bit changed: 0x0001 with bit 3 set becomes 0x0001 | 0x0008 =
        // 0x0009, and clearing bit 15 of 0xFFFF leaves 0x7FFF.
        uint16_t last;
        uint16_t bitIndex;
        float value;
        uint16_t sent;
    } bits[] = {
        {0x0001, 3, 1, 0x0009}, {0x0009, 3, 0, 0x0001},  {0xFFFF, 15, 0, 0x7FFF},
        {0x0000, 0, 1, 0x0001}, {0x1234, 16, 1, 0x1234}, // a stored index past the word changes no bit
    };
    for (const auto& c : bits) {
        SCOPED_TRACE(c.sent);
        bit->request.data[0] = c.last;
        bit->bitIndex = c.bitIndex;
        // Assigning replaces the queue, so no answer left from an earlier case can reach this one.
        ask.values = {c.value};
        auto write = bit->MakeWriteRequest(ask);
        ASSERT_TRUE(write);
        EXPECT_EQ(write->function, 6);
        EXPECT_EQ(write->quantity, 1);
        EXPECT_EQ(write->address, 40);
        EXPECT_EQ(write->data[0], c.sent);
    }
}

TEST(ItemWrite, RegisterFamilyEnumerationAndItemsThatWriteNothing)
{
    ScriptedAsk ask;
    // Bars and dials are register items by inheritance, so the cast in Make succeeds for all three
    // and they must share one way of writing.
    for (int32_t type : {ItemType::Register, ItemType::Bar, ItemType::Dial}) {
        SCOPED_TRACE(type);
        auto item = Make<CMMI_RegisterItem>(type);
        Point(item->request, 3, 100);
        item->format = 2;
        item->scaledLow = 0;
        item->scaledHigh = 100;
        // The full raw count of format 2, which reads as 100 in the range 0..100 and has to appear
        // as the question's initial value.
        item->request.data[0] = 4095;
        item->writeEnabled = 1;
        // The script object is shared by all the kinds in the loop, so the count starts again for
        // each.
        ask.asked.clear();
        ask.values = {50.0f};
        auto w = item->MakeWriteRequest(ask);
        ASSERT_TRUE(w);
        ASSERT_EQ(ask.asked.size(), 1u);
        EXPECT_EQ(ask.asked[0].initial, 100.0f); // the scaled value of the last reply
        EXPECT_EQ(ask.asked[0].high, 100.0f);
        EXPECT_EQ(w->data[0], 2047);
        item->format = 13; // a format that builds nothing asks nothing
        // The queue is empty by now and would answer with a cancel anyway. The unchanged count in
        // the next line is what proves that the format is checked before the operator is asked.
        EXPECT_FALSE(item->MakeWriteRequest(ask));
        EXPECT_EQ(ask.asked.size(), 1u);
    }

    auto names = Make<CMMI_TextEnumItem>(ItemType::TextEnum);
    Point(names->request, 3, 7);
    names->writeEnabled = 1;
    EXPECT_FALSE(names->MakeWriteRequest(ask)); // no entries: nothing offered
    EXPECT_TRUE(ask.offered.empty());
    names->entries = {{1, "Stopped"}, {2, "Running"}, {70000, "Beyond"}};
    // Index 1 picks the second entry, Running, and the word sent is that entry's value 2, not the
    // index.
    ask.choice = 1;
    auto w = names->MakeWriteRequest(ask);
    ASSERT_TRUE(w);
    EXPECT_EQ(ask.offered.back(), (std::vector<QByteArray>{"Stopped", "Running", "Beyond"}));
    EXPECT_EQ(w->function, 6);
    EXPECT_EQ(w->data[0], 2);
    ask.choice = 2; // beyond 16 bits: the low ones, as any unsigned write
    // 70000 is 0x11170, so 0x1170 = 4464 is sent.
    EXPECT_EQ(names->MakeWriteRequest(ask)->data[0], uint16_t(70000));
    ask.choice = std::nullopt;
    EXPECT_FALSE(names->MakeWriteRequest(ask));

    // The hot text sends its prepared write unchanged, every time, unasked.
    auto hot = Make<CMMI_HotTxtItem>(ItemType::HotText);
    // Neither writeEnabled nor an answer is set: this kind needs no permission flag and no
    // question to produce its request.
    hot->request.function = 16;
    hot->request.quantity = 3;
    hot->request.data[2] = 0xBEEF;
    ask.asked.clear();
    // Twice, because making a request must leave the prepared one intact for the next click.
    for (int i = 0; i < 2; ++i) {
        auto copy = hot->MakeWriteRequest(ask);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->function, 16);
        EXPECT_EQ(copy->quantity, 3);
        EXPECT_EQ(copy->data[2], 0xBEEF);
    }
    EXPECT_TRUE(ask.asked.empty());

    // The factory is called directly here because MakeWriteRequest is reached through the base
    // class and no field of the kinds is needed.
    for (int32_t type : {ItemType::Text, ItemType::Rectangle, ItemType::Bitmap, ItemType::Trend, ItemType::Ellipse}) {
        auto item = ItemFactory::Create(type, LogFont::DisplayDefault());
        EXPECT_FALSE(item->MakeWriteRequest(ask)) << type;
    }
    EXPECT_TRUE(ask.asked.empty());
}
