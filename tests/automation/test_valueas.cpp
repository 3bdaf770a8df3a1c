/*
 * Checks ValueAs in both directions: registers of a reply to text, and text back to registers. The
 * first test sends each table row through Read and then Words, so one row fixes a format's word
 * order, byte order and spelling of the value. The second covers refusals: reads that would leave
 * the reply, and values a format cannot hold.
 */
#include "automation/ValueAs.h"
#include "link/CModbusMsg.h"
#include "scan/ValueFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using namespace DisplayFormat;

CModbusMsg Holding(const std::vector<uint16_t>& words)
{
    CModbusMsg r;
    r.function = 3;
    r.quantity = static_cast<uint16_t>(words.size());
    // The copy does not resize data, so it must already have room for all the words.
    std::copy(words.begin(), words.end(), r.data.begin());
    return r;
}

// Text and words both ways: the words read as the text, the text written as the words.
TEST(ValueAs, TextsAndWordsBothWays)
{
    struct Case
    {
        int format;
        std::vector<uint16_t> words;
        const char* text;
    };
    // Take 123.456, the float 0x42F6E979: Msrf keeps 42F6 E979, Lsrf swaps the words, Badc swaps
    // the bytes inside each word (F642 79E9), and Dcba does both (79E9 F642).
    const Case cases[] = {
        {Binary, {0x8001}, "1000000000000001"},
        {Hex, {0x00FF}, "00FF"},
        {Unsigned, {0xFFFF}, "65535"},
        {Integer, {0xFFFF}, "-1"},
        {FloatMsrf, {0x42F6, 0xE979}, "123.456"},
        {FloatLsrf, {0xE979, 0x42F6}, "123.456"},
        {FloatBadc, {0xF642, 0x79E9}, "123.456"},
        {FloatDcba, {0x79E9, 0xF642}, "123.456"},
        {FloatDcba, {0x0000, 0x807F}, "inf"},
        {FloatBadc, {0x0000, 0x0100}, "1e-45"}, // the smallest denormal
        {LongBadc, {0x0080, 0x0000}, "-2147483648"},
        {ULongDcba, {0xFFFF, 0xFFFF}, "4294967295"},
        {DoubleMsrf, {0x405E, 0xDD2F, 0x1A9F, 0xBE77}, "123.456"},
        {DoubleDcba, {0x77BE, 0x9F1A, 0x2FDD, 0x5E40}, "123.456"},
        {Int64Abcd, {0x8000, 0, 0, 0}, "-9223372036854775808"},
        {Int64Cdab, {0xFFFF, 0x7FFF, 0xFFFF, 0xFFFF}, "-2147483649"},
        {UInt64Badc, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, "18446744073709551615"},
        {Text, {0x4B56, 0x3634}, "KV64"},
        {TextSwapped, {0x564B, 0x0034}, "KV4"},
    };
    for (const Case& c : cases) {
        // The result of FindFormat is dereferenced unchecked, so a row may only use a format it
        // knows.
        SCOPED_TRACE(FindFormat(c.format)->name);
        QString text;
        ASSERT_TRUE(ValueAs::Read(Holding(c.words), 0, c.format, text));
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        std::vector<uint16_t> words;
        QString error;
        ASSERT_TRUE(ValueAs::Words(c.format, QString::fromLatin1(c.text), words, error)) << error.toStdString();
        EXPECT_EQ(words, c.words);
    }
}

TEST(ValueAs, ReadsStayInsideTheRequestAndWrongValuesAreRefused)
{
    QString text;
    // A float takes two words, so starting at word 2 of 3 would need a fourth.
    EXPECT_FALSE(ValueAs::Read(Holding({1, 2, 3}), 2, FloatBadc, text));
    EXPECT_FALSE(ValueAs::Read(Holding({1, 2, 3}), 0, Int64Abcd, text));
    EXPECT_FALSE(ValueAs::Read(Holding({1}), -1, Unsigned, text));
    EXPECT_FALSE(ValueAs::Read(Holding({1}), 0, AllCount, text));
    struct Bad
    {
        int format;
        QString value;
    };
    // Numeric limits are missed by one where possible, as 65536 for 16 bits. The 247 characters,
    // two to a word, would need 124 words.
    const Bad bad[] = {
        {Unsigned, QStringLiteral("65536")},      {Integer, QStringLiteral("-32769")},
        {LongBadc, QStringLiteral("2147483648")}, {ULongDcba, QStringLiteral("-1")},
        {UInt64Abcd, QStringLiteral("-1")},       {UInt64Abcd, QStringLiteral("18446744073709551616")},
        {Int64Dcba, QStringLiteral("1.5")},       {FloatBadc, QStringLiteral("1e39")},
        {DoubleDcba, QStringLiteral("one")},      {Hex, QStringLiteral("10000")},
        {Binary, QStringLiteral("12")},           {Text, QStringLiteral("\u20AC")},
        {Text, QString(247, QLatin1Char('x'))},   {AllCount, QStringLiteral("1")},
    };
    for (const Bad& b : bad) {
        std::vector<uint16_t> words;
        QString error;
        EXPECT_FALSE(ValueAs::Words(b.format, b.value, words, error)) << b.format << " " << b.value.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    std::vector<uint16_t> words;
    QString error;
    ASSERT_TRUE(ValueAs::Words(Text, QString(), words, error));
    EXPECT_EQ(words, std::vector<uint16_t>{0}); // clearing a text field
    ASSERT_TRUE(ValueAs::Words(FloatDcba, QStringLiteral("nan"), words, error));
    // The quiet NaN 0x7FC00000 with its bytes reversed. As words still held the zero from the call
    // before, equality also shows that Words replaces old contents.
    EXPECT_EQ(words, (std::vector<uint16_t>{0x0000, 0xC07F}));
}

} // namespace
