/*
 * Pins the text and the float that each display format gives for registers laid out in its byte
 * order. A table of bit patterns is split into bytes, placed into registers by the order's letters
 * and wrapped in a reply, which then goes through FormatCell and DecodeValue. The layout is worked
 * out here from the letters alone, so the formatter is compared with a separate rule and not with
 * itself. Further tests cover values cut off by the end of the reply, text cells, lookup by name
 * or key, and unknown format codes.
 */
#include "link/CModbusMsg.h"
#include "scan/ValueFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

// gtest finds this by argument-dependent lookup, so it has to stay in the global namespace, where
// QString lives. Inside the anonymous namespace below it would not be found, and a failing cell
// would not print as quoted text.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using namespace DisplayFormat;

// The quantity follows from the number of words, and the tests of cut-off values depend on that.
// There is no bound check against r.data; the tests here pass at most five words.
CModbusMsg Holding(std::vector<uint16_t> words)
{
    CModbusMsg r;
    r.function = 3;
    r.address = 1;
    r.quantity = static_cast<uint16_t>(words.size());
    for (std::size_t k = 0; k < words.size(); ++k)
        r.data[k] = words[k];
    return r;
}

// The registers of a value given as its bytes, most significant first
// (A, B, C, ...), laid out as the order's letters say: "BADC" puts byte B
// in the high half of the first register, A in its low half, and so on.
std::vector<uint16_t> Lay(const std::vector<uint8_t>& bytes, const char* order)
{
    std::vector<uint16_t> words;
    // Two letters make one register, so an order needs an even length and no letter beyond the
    // last byte. With bytes 12 34 56 78, "CDAB" gives the registers 0x5678 and 0x1234.
    for (std::size_t k = 0; order[k] != '\0'; k += 2) {
        const uint8_t high = bytes[static_cast<std::size_t>(order[k] - 'A')];
        const uint8_t low = bytes[static_cast<std::size_t>(order[k + 1] - 'A')];
        words.push_back(static_cast<uint16_t>(high << 8 | low));
    }
    return words;
}

// Bits above the lowest count bytes are dropped: 0x12345678 with count 4 gives 12, 34, 56, 78,
// ready for Lay to index by letter.
std::vector<uint8_t> BytesOf(uint64_t v, int count)
{
    std::vector<uint8_t> bytes;
    for (int k = count - 1; k >= 0; --k)
        bytes.push_back(static_cast<uint8_t>(v >> (8 * k)));
    return bytes;
}

uint32_t Bits(float v)
{
    uint32_t b = 0;
    // Copying the bytes reads the bit pattern without the undefined behaviour of a pointer cast
    // between the two types.
    std::memcpy(&b, &v, sizeof b);
    return b;
}
uint64_t Bits(double v)
{
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

struct Case
{
    int format;
    const char* order; // byte letters of the registers
    uint64_t bits;     // the value's bits, most significant byte first = A
    const char* text;  // at the first register
    float decoded;     // DecodeValue of value 0
};

// Entry o of both tables must name the same order as entry o of the format arrays in Cases(),
// because one index walks them all. The second entry reverses the registers but keeps the two
// bytes inside each of them.
const char* const k32[] = {"ABCD", "CDAB", "BADC", "DCBA"};
const char* const k64[] = {"ABCDEFGH", "GHEFCDAB", "BADCFEHG", "HGFEDCBA"};

// Every order of each kind, by hand-laid bytes.
std::vector<Case> Cases()
{
    std::vector<Case> cases;
    const int floats[] = {FloatMsrf, FloatLsrf, FloatBadc, FloatDcba};
    const int longs[] = {LongMsrf, LongLsrf, LongBadc, LongDcba};
    const int ulongs[] = {ULongMsrf, ULongLsrf, ULongBadc, ULongDcba};
    const int doubles[] = {DoubleMsrf, DoubleLsrf, DoubleBadc, DoubleDcba};
    const int int64s[] = {Int64Abcd, Int64Cdab, Int64Badc, Int64Dcba};
    const int uint64s[] = {UInt64Abcd, UInt64Cdab, UInt64Badc, UInt64Dcba};
    for (int o = 0; o < 4; ++o) {
        const char* b32 = k32[o];
        const char* b64 = k64[o];
        cases.push_back({floats[o], b32, 0x42F6E979u, "  123.4560", 123.456f}); // 123.456f
        // A small magnitude is expected in exponent form, while 123.456 above keeps fixed
        // decimals.
        cases.push_back({floats[o], b32, Bits(-0.0005f), "  -5.00e-04", -0.0005f});
        // Floats show question marks for an infinity, whereas the doubles below spell out "inf".
        // The two kinds differ on purpose in this table, so a shared helper would have to keep
        // that.
        cases.push_back({floats[o], b32, 0x7F800000u, "  ?????", 0}); // +inf
        cases.push_back({floats[o], b32, 0xFF800000u, "  ?????", 0}); // -inf
        cases.push_back({floats[o], b32, 0x7FC00000u, "    nan", 0});
        cases.push_back({floats[o], b32, 0x00000001u, "  1.40e-45", 1.4e-45f}); // smallest denormal
        cases.push_back({longs[o], b32, 0x12345678u, " < 305419896>", 305419896.0f});
        // The number field is ten wide, as 305419896 with its one leading blank shows. This value
        // needs eleven characters, so the field grows and nothing is cut.
        cases.push_back({longs[o], b32, 0x80000000u, " <-2147483648>", -2147483648.0f});
        cases.push_back({longs[o], b32, 0x7FFFFFFFu, " <2147483647>", 2147483647.0f});
        cases.push_back({ulongs[o], b32, 0xFFFFFFFFu, " <4294967295>", 4294967295.0f});
        cases.push_back({ulongs[o], b32, 0x00000102u, " <       258>", 258.0f});
        cases.push_back({doubles[o], b64, 0x405EDD2F1A9FBE77ull, "  123.456000", 123.456f}); // 123.456
        cases.push_back({doubles[o], b64, 0x7FF0000000000000ull, "  inf", 0});
        // Six fixed decimals cannot show so small a double, so it reads as zero, unlike the float
        // denormal above.
        cases.push_back({doubles[o], b64, 0x0000000000000001ull, "  0.000000", 0}); // denormal
        cases.push_back({int64s[o], b64, 0x8000000000000000ull, " <-9223372036854775808>", -9.223372e18f});
        cases.push_back({int64s[o], b64, 0x7FFFFFFFFFFFFFFFull, " < 9223372036854775807>", 9.223372e18f});
        cases.push_back({int64s[o], b64, 0xFFFFFFFFFFFFFFFEull, " <                  -2>", -2.0f});
        // Eight different bytes, so putting any byte in the wrong place changes the number.
        cases.push_back({int64s[o], b64, 0x0102030405060708ull, " <   72623859790382856>", 7.2623859e16f});
        cases.push_back({uint64s[o], b64, 0xFFFFFFFFFFFFFFFFull, " <18446744073709551615>", 1.8446744e19f});
        cases.push_back({uint64s[o], b64, 0ull, " <                   0>", 0.0f});
    }
    return cases;
}

TEST(ValueFormatOrders, EveryOrderOfEveryKind)
{
    for (const Case& c : Cases()) {
        // The order's length is also the value's width in bytes: 4 letters fill two registers, 8
        // fill four.
        const int width = static_cast<int>(std::strlen(c.order));
        const std::vector<uint16_t> words = Lay(BytesOf(c.bits, width), c.order);
        SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.order << " bits " << std::hex << c.bits);
        const CModbusMsg r = Holding(words);
        EXPECT_EQ(FormatCell(r, 0, c.format, false), QString::fromLatin1(c.text));
        // The whole value is shown at its first register, and the other registers it covers must
        // stay blank.
        for (int k = 1; k < static_cast<int>(words.size()); ++k)
            EXPECT_EQ(FormatCell(r, k, c.format, false), QString()) << "register " << k;
        // A decoded 0 in the table means "not compared", as for nan and the infinities, unless the
        // bits are zero too. EXPECT_FLOAT_EQ allows 4 units in the last place, which leaves room
        // for the rounded literals.
        if (c.decoded != 0 || c.bits == 0)
            EXPECT_FLOAT_EQ(DecodeValue(r, 0, c.format, false), c.decoded);
    }
}

TEST(ValueFormatOrders, UnpairedLastRegistersAreBlank)
{
    // Five registers: 32-bit values at 0 and 2, nothing at 4; 64-bit only at 0.
    const CModbusMsg r = Holding({1, 2, 3, 4, 5});
    for (int f : {FloatBadc, LongDcba, ULongBadc}) {
        EXPECT_FALSE(FormatCell(r, 2, f, false).isEmpty()) << f;
        EXPECT_TRUE(FormatCell(r, 4, f, false).isEmpty()) << f;
        // DecodeValue counts values, not registers: 32-bit value 2 would start at register 4 and
        // lacks its second half, so it decodes to 0.
        EXPECT_EQ(DecodeValue(r, 2, f, false), 0.0f) << f;
    }
    for (int f : {DoubleDcba, Int64Badc, UInt64Cdab}) {
        EXPECT_FALSE(FormatCell(r, 0, f, false).isEmpty()) << f;
        EXPECT_TRUE(FormatCell(r, 4, f, false).isEmpty()) << f;
        // For 64-bit kinds, value 1 already starts at register 4, where only one of its four
        // registers is present.
        EXPECT_EQ(DecodeValue(r, 1, f, false), 0.0f) << f;
    }
}

TEST(ValueFormatOrders, TextTwoCharactersPerRegister)
{
    struct T
    {
        uint16_t word;
        const char* high; // Text
        const char* swapped;
    };
    // An unprintable byte becomes a dot and a blank stays a blank, so 0x2000 reads as a blank and
    // a dot, or the reverse when swapped.
    const T table[] = {
        {0x4B56, " <KV>", " <VK>"}, {0x3634, " <64>", " <46>"}, {0x2000, " < .>", " <. >"}, // NUL padding after a blank
        {0x0D0A, " <..>", " <..>"},                                                         // CR LF
        {0x7F7E, " <.~>", " <~.>"}, // DEL is not printable, '~' is
        {0xE9FF, " <..>", " <..>"}, // bytes above ASCII
        {0x5B5D, " <[]>", " <][>"},
    };
    for (const T& t : table) {
        const CModbusMsg r = Holding({t.word});
        EXPECT_EQ(FormatCell(r, 0, Text, false), QString::fromLatin1(t.high)) << std::hex << t.word;
        EXPECT_EQ(FormatCell(r, 0, TextSwapped, false), QString::fromLatin1(t.swapped)) << std::hex << t.word;
        // Text still decodes to the plain register value: 0x4B56 gives 19286.
        EXPECT_EQ(DecodeValue(r, 0, Text, false), float(t.word));
    }
    // Every register has its own two characters: no blank second cells.
    const CModbusMsg r = Holding({0x4865, 0x6C6C, 0x6F21});
    EXPECT_EQ(FormatCell(r, 1, Text, false), QStringLiteral(" <ll>"));
    EXPECT_EQ(FormatCell(r, 2, Text, false), QStringLiteral(" <o!>"));
}

TEST(ValueFormatOrders, TableNamesAndKeys)
{
    EXPECT_EQ(FormatByName(QStringLiteral("float_badc")), FloatBadc);
    // Lookup ignores case and takes either the key or the full display name.
    EXPECT_EQ(FormatByName(QStringLiteral("FLOAT_CDAB")), FloatLsrf);
    EXPECT_EQ(FormatByName(QStringLiteral("Float (ABCD, big-endian)")), FloatMsrf);
    EXPECT_EQ(FormatByName(QStringLiteral("uint64_hgfedcba")), UInt64Dcba);
    EXPECT_EQ(FormatByName(QStringLiteral("text_swapped")), TextSwapped);
    // A mere prefix of a key does not match; no order is assumed for it.
    EXPECT_EQ(FormatByName(QStringLiteral("float")), -1);
    EXPECT_EQ(FormatByName(QString()), -1);
    EXPECT_EQ(FindFormat(AllCount), nullptr);
    EXPECT_EQ(FindFormat(-1), nullptr);
    // Codes must run from 0 to AllCount - 1 without gaps. Two formats sharing a key or name would
    // fail here, since the lookup can return only one code for it.
    for (int code = 0; code < AllCount; ++code) {
        const FormatInfo* f = FindFormat(code);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(FormatByName(QLatin1String(f->key)), code);
        EXPECT_EQ(FormatByName(QLatin1String(f->name)), code);
    }
    EXPECT_STREQ(FindFormat(FloatBadc)->name, "Float (BADC, byte swap)");
}

TEST(ValueFormatOrders, UnknownCodesShowNothing)
{
    // Four registers are enough for the widest kind, so a blank cell here comes from the code and
    // not from missing data.
    const CModbusMsg r = Holding({0x1234, 0x5678, 0x9ABC, 0xDEF0});
    for (int f : {AllCount, 99, -1, 1000000})
        EXPECT_TRUE(FormatCell(r, 0, f, false).isEmpty()) << f;
}

} // namespace
