#include "link/CModbusMsg.h"
#include "link/ProtocolMode.h"
#include "scan/ValueFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using namespace DisplayFormat;

// Quantity and words are independent on purpose: a test can claim fewer registers than it stores,
// or far more, to show which of the two limits a function obeys. The words must fit in data, as
// the copy has no bound check. Words not given are expected to read as zero. Address and quantity
// are cut to 16 bits, so 65535 is the largest value that survives.
CModbusMsg Request(int function, int address, int quantity, std::vector<uint16_t> words)
{
    CModbusMsg r;
    r.function = static_cast<uint8_t>(function);
    r.address = static_cast<uint16_t>(address);
    r.quantity = static_cast<uint16_t>(quantity);
    for (std::size_t k = 0; k < words.size(); ++k)
        r.data[k] = words[k];
    return r;
}

uint32_t FloatBits(float v)
{
    uint32_t bits = 0;
    // Copying the bytes keeps the exact bit pattern without breaking the aliasing rules; a cast
    // would convert the value instead. 1.5f gives 0x3FC00000.
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Float v as two holding registers, low half first (format 3).
CModbusMsg FloatPair(float v)
{
    // For 1.0f, 0x3F800000, the registers become 0x0000 and then 0x3F80.
    const uint32_t b = FloatBits(v);
    return Request(3, 1, 2, {uint16_t(b & 0xFFFF), uint16_t(b >> 16)});
}

std::vector<uint16_t> DoubleWordsLsrf(double v)
{
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    // Each cast keeps the low 16 bits of its shifted value, so 1.5, 0x3FF8000000000000, gives 0,
    // 0, 0, 0x3FF8. Reversing the vector gives the high word first order.
    return {uint16_t(b), uint16_t(b >> 16), uint16_t(b >> 32), uint16_t(b >> 48)};
}

// The item counts from zero, and an empty text means the cell must stay blank.
struct Cell
{
    int format;
    int item;
    const char* text;
};

void ExpectCells(const CModbusMsg& r, bool wide, std::initializer_list<Cell> cells)
{
    for (const auto& c : cells) {
        // All rows fail on the same source line, so the trace is what tells which row it was.
        // EXPECT_EQ does not stop the loop, and one run reports each bad row.
        SCOPED_TRACE(testing::Message() << "format " << c.format << " item " << c.item);
        EXPECT_EQ(FormatCell(r, c.item, c.format, wide), QString::fromLatin1(c.text));
    }
}

TEST(FormatCell, BitTypesIgnoreTheFormat)
{
    for (const int function : {1, 2})
        for (const bool wide : {false, true})
            ExpectCells(Request(function, 5001, 3, {0, 1, 0x8000}), wide,
                        {{Binary, 0, " <0>"}, {Hex, 1, " <1>"}, {FloatMsrf, 2, " <1>"}, {DoubleLsrf, 0, " <0>"}});
}

TEST(FormatCell, SingleRegisterFormats)
{
    // 0xFFFF reads as 65535 or as -1 depending on the format. Integer pads with spaces to five
    // characters, and -32768 simply takes a sixth.
    const CModbusMsg r = Request(3, 1, 5, {0xFFFF, 255, 42, 7, 0x8000});
    ExpectCells(r, false,
                {
                    {Binary, 0, " <1111111111111111>"},
                    {Binary, 1, " <0000000011111111>"},
                    {Hex, 0, " <FFFFH>"},
                    {Hex, 1, " <00FFH>"},
                    {Unsigned, 0, " <65535>"},
                    {Unsigned, 2, " <00042>"},
                    {Unsigned, 3, " <00007>"},
                    {Integer, 0, " <   -1>"},
                    {Integer, 3, " <    7>"},
                    {Integer, 4, " <-32768>"},
                });
    // Input registers format the same way.
    ExpectCells(Request(4, 1, 1, {0x1A2B}), false, {{Hex, 0, " <1A2BH>"}});
}

TEST(FormatCell, FloatsPairAndFollowTheRangeRule)
{
    // High word first this is 0x40490FDB, or pi; low word first it is 0x0FDB4049, about 2.16e-29.
    // Item 1 is the second half of the pair, so it stays blank in both orders.
    const CModbusMsg pi = Request(3, 1, 2, {0x4049, 0x0FDB});
    ExpectCells(pi, false,
                {
                    {FloatMsrf, 0, "  3.1416"},
                    {FloatMsrf, 1, ""},
                    {FloatLsrf, 0, "  2.16e-29"},
                    {FloatLsrf, 1, ""},
                });
    struct Case
    {
        float value;
        const char* text;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Zero and middle magnitudes get four decimals, small and large ones an exponent, and
    // magnitudes from 1e9 up the question marks. The limit applies to the value and not to its
    // rounded text: 999999936 still passes although it prints as 1.00e+09.
    const Case cases[] = {
        {0.0f, "  0.0000"},
        {-0.0f, "  -0.0000"},
        {1.0f, "  1.0000"},
        {-5.5f, "  -5.5000"},
        {99999.0f, "  99999.0000"},
        {-99999.0f, "  -99999.0000"},
        {0.001f, "  0.0010"}, // the float is a hair above 0.001
        {0.0005f, "  5.00e-04"},
        {-0.0005f, "  -5.00e-04"},
        {123456.0f, "  1.23e+05"},
        {-123456.0f, "  -1.23e+05"},
        {999999936.0f, "  1.00e+09"}, // largest float below the limit
        {1.0e9f, "  ?????"},
        {1.0e10f, "  ?????"},
        {-1.0e10f, "  ?????"},
        {inf, "  ?????"},
        {-inf, "  ?????"},
        {std::numeric_limits<float>::quiet_NaN(), "    nan"}, // the C library pads it to five
        {1.0e-30f, "  1.00e-30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FormatCell(FloatPair(c.value), 0, FloatLsrf, false), QString::fromLatin1(c.text));
    }
}

TEST(FormatCell, LongsShowAtEvenItemsWithAPartner)
{
    // Low word first, 1 and 2 make 2 * 65536 + 1 = 131073; high word first they make 65536 + 2 =
    // 65538. The fifth register has no partner within the quantity, so item 4 is blank.
    const CModbusMsg r = Request(3, 1, 5, {0x0001, 0x0002, 0xFFFF, 0xFFFF, 9});
    ExpectCells(r, false,
                {
                    {LongLsrf, 0, " <    131073>"},
                    {LongLsrf, 1, ""},
                    {LongLsrf, 2, " <        -1>"},
                    {LongLsrf, 3, ""},
                    {LongLsrf, 4, ""},
                    {LongMsrf, 0, " <     65538>"},
                    {ULongLsrf, 2, " <4294967295>"},
                    {ULongMsrf, 0, " <     65538>"},
                    {ULongLsrf, 4, ""},
                });
    // 0x8000 as the high word sets the sign bit, giving the smallest signed long. As the low word
    // it is plain 32768.
    ExpectCells(Request(3, 1, 2, {0x0000, 0x8000}), false,
                {{LongLsrf, 0, " <-2147483648>"}, {ULongLsrf, 0, " <2147483648>"}, {LongMsrf, 0, " <     32768>"}});
}

TEST(FormatCell, DoublesNeedFourRegisters)
{
    std::vector<uint16_t> lsrf = DoubleWordsLsrf(1.5);
    std::vector<uint16_t> words = lsrf;
    words.insert(words.end(), lsrf.begin(), lsrf.end());
    // All eight words are stored, but item 4 needs registers 4 to 7 and a quantity of 7 ends at
    // register 6. The quantity decides, not what data happens to hold.
    ExpectCells(Request(3, 1, 7, words), false,
                {{DoubleLsrf, 0, "  1.500000"}, {DoubleLsrf, 1, ""}, {DoubleLsrf, 3, ""}, {DoubleLsrf, 4, ""}});
    ExpectCells(Request(3, 1, 8, words), false, {{DoubleLsrf, 4, "  1.500000"}});
    const std::vector<uint16_t> msrf(lsrf.rbegin(), lsrf.rend());
    // Read in the wrong order, the bits are 0x3FF8, a denormal so small that six decimals show
    // zero.
    ExpectCells(Request(3, 1, 4, msrf), false, {{DoubleMsrf, 0, "  1.500000"}, {DoubleLsrf, 0, "  0.000000"}});
    ExpectCells(Request(3, 1, 4, DoubleWordsLsrf(-1e30)), false,
                {{DoubleLsrf, 0, "  -1000000000000000019884624838656.000000"}});
    // Texts longer than a cell can hold are replaced rather than spilled.
    ExpectCells(Request(3, 1, 4, DoubleWordsLsrf(1e300)), false, {{DoubleLsrf, 0, "  ?????"}});
    // The largest double has 309 digits before the point. Infinity, just below, is short enough to
    // print as inf, unlike the float formats, which replace it.
    ExpectCells(Request(3, 1, 4, DoubleWordsLsrf(-std::numeric_limits<double>::max())), false,
                {{DoubleLsrf, 0, "  ?????"}});
    ExpectCells(Request(3, 1, 4, DoubleWordsLsrf(std::numeric_limits<double>::infinity())), false,
                {{DoubleLsrf, 0, "  inf"}});
}

TEST(FormatCell, UnknownFormatAndItemsOutsideDataAreBlank)
{
    CModbusMsg r = Request(3, 1, 65535, {});
    r.data[3999] = 1;
    ExpectCells(r, false,
                {{Unsigned, 3999, " <00001>"},
                 {Unsigned, 4000, ""},
                 {Unsigned, 65534, ""},
                 {Unsigned, -1, ""},
                 {AllCount, 0, ""}, // the first code no format has
                 {-1, 0, ""},
                 {LongLsrf, 3998, " <     65536>"},
                 {LongLsrf, 4000, ""},
                 {DoubleLsrf, 4000, ""}});
    ExpectCells(Request(1, 1, 65535, {}), false, {{Binary, 4000, ""}});
}

TEST(FormatCell, Wide32IntegerArea)
{
    // In this area an item spans two words, low word first, and the quantity counts items: three
    // items use six words. Item 1 is 0xFFFFFFFB, shown as -5 even in the Unsigned format, which
    // here only chooses zero padding.
    const CModbusMsg r = Request(3, 5001, 3, {12345, 0, 0xFFFB, 0xFFFF, 0x5678, 0x1234});
    ExpectCells(r, true,
                {
                    {Unsigned, 0, " <00012345>"},
                    {Unsigned, 1, " <-0000005>"},
                    {Integer, 2, " <305419896>"},
                    {FloatLsrf, 0, " <00012345>"},
                    {Hex, 0, " <00003039H>"},
                    {Hex, 1, " <FFFFFFFBH>"},
                    {Hex, 2, " <12345678H>"},
                });
    // The area still applies at 5999; the 16-bit test below covers 6000.
    ExpectCells(Request(4, 5999, 1, {1, 0}), true, {{Binary, 0, " <00000001>"}});
    ExpectCells(Request(3, 5001, 1, {0, 0x8000}), true, {{Integer, 0, " <-2147483648>"}});
}

TEST(FormatCell, Wide32FloatArea)
{
    const uint32_t b = FloatBits(1.5f);
    const uint32_t big = FloatBits(1.0e10f);
    const uint32_t tiny = FloatBits(0.0005f);
    // Item n takes words 2n and 2n + 1, and the chosen format is ignored. Two fixed decimals turn
    // 0.0005 into 0.00, with no switch to an exponent.
    const CModbusMsg r = Request(
        3, 7001, 3,
        {uint16_t(b), uint16_t(b >> 16), uint16_t(big), uint16_t(big >> 16), uint16_t(tiny), uint16_t(tiny >> 16)});
    ExpectCells(r, true,
                {{FloatMsrf, 0, "   1.50"}, {Binary, 0, "   1.50"}, {Hex, 1, "  ?????"}, {Unsigned, 2, "   0.00"}});
    ExpectCells(Request(3, 65535, 1, {uint16_t(b), uint16_t(b >> 16)}), true, {{Hex, 0, "   1.50"}});
}

TEST(FormatCell, Wide32SixteenBitAreas)
{
    // These starts lie at and between the edges of the 32-bit areas. The start address alone picks
    // the layout: from 5000, item 1 refers to 5001 yet is still read as one 16-bit word.
    for (const int start : {0, 1, 5000, 6000, 6500, 7000}) {
        SCOPED_TRACE(start);
        const CModbusMsg r = Request(3, start, 2, {0xFFFF, 42});
        ExpectCells(r, true,
                    {
                        {Binary, 0, " <1111111111111111>"},
                        {Hex, 0, " <FFFFH>"},
                        {Unsigned, 1, " <00042>"},
                        {Integer, 0, " <   -1>"},
                        // Formats the menu does not offer here fall back to the unsigned text.
                        {FloatLsrf, 0, " <65535>"},
                        {FloatLsrf, 1, " <00042>"},
                        {DoubleMsrf, 0, " <65535>"},
                    });
    }
}

TEST(FormatCell, CharsVariantMatches)
{
    const CModbusMsg r = Request(3, 1, 2, {0x4049, 0x0FDB});
    // The extra char holds the terminating zero, which the returned length leaves out.
    char text[kMaxCellChars + 1];
    const int length = FormatCellChars(text, r, 0, FloatMsrf, false);
    EXPECT_STREQ(text, "  3.1416");
    EXPECT_EQ(length, 8);
}

TEST(PointLabel, DataGridAndPrintout)
{
    struct Case
    {
        int function;
        int address;
        int item;
        bool hex;
        const char* grid;
        const char* print;
    };
    // The grid label treats address 0 as 65536, so function 3 gives 465536, while the printout
    // keeps 40000. Adding the item does not wrap at 16 bits: 0xFFFF plus 1 shows as 10000H. Hex
    // drops the type digit and affects the grid only; numbers are padded to four digits and grow
    // when needed.
    const Case cases[] = {
        {1, 1, 0, false, "00001:", "00001:"},        {1, 1, 1, false, "00002:", "00002:"},
        {1, 1, 0, true, " 0001H:", "00001:"},        {1, 1, 1, true, " 0002H:", "00002:"},
        {2, 10, 0, false, "10010:", "10010:"},       {4, 17, 0, false, "30017:", "30017:"},
        {3, 100, 0, false, "40100:", "40100:"},      {3, 12345, 0, false, "412345:", "412345:"},
        {3, 0x1A, 0, true, " 001AH:", "40026:"},     {3, 0xFFFF, 0, true, " FFFFH:", "465535:"},
        {3, 0xFFFF, 1, true, " 10000H:", "465536:"}, {3, 0, 0, false, "465536:", "40000:"},
        {3, 0, 0, true, " 10000H:", "40000:"},       {3, 0, 2, false, "465538:", "40002:"},
        {16, 1, 0, false, "00001:", "00001:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.function << "/" << c.address << "/" << c.item << "/" << c.hex);
        const CModbusMsg r = Request(c.function, c.address, 10, {});
        EXPECT_EQ(PointLabel(r, c.item, c.hex), QString::fromLatin1(c.grid));
        EXPECT_EQ(PrintPointLabel(r, c.item), QString::fromLatin1(c.print));
    }
}

TEST(PointLabel, RangeOfACaptureRecord)
{
    // The label is built from the start address and does not depend on the quantity. Address 0
    // stays 0, as in the printout.
    EXPECT_EQ(RangeLabel(Request(3, 1, 100, {})), QStringLiteral("40001: "));
    EXPECT_EQ(RangeLabel(Request(1, 12345, 1, {})), QStringLiteral("012345: "));
    EXPECT_EQ(RangeLabel(Request(4, 0, 1, {})), QStringLiteral("30000: "));
    EXPECT_EQ(RangeLabel(Request(2, 7, 1, {})), QStringLiteral("10007: "));
}

TEST(TrafficByte, BracketedAndDisplayForms)
{
    struct Case
    {
        int byte;
        int format;
        bool ascii;
        const char* exported;
        const char* shown;
    };
    // Unsigned and Integer give three decimal digits, the other formats listed give two hex
    // digits. ASCII display changes only the shown text, and just for printable characters: the
    // space and the square brackets stay encoded, so a bare bracket cannot be mistaken for the
    // frame of a byte.
    const Case cases[] = {
        {0x0A, Hex, false, "[0a]", "[0a]"},      {0x0A, Unsigned, false, "[010]", "[010]"},
        {7, Integer, false, "[007]", "[007]"},   {255, Integer, false, "[255]", "[255]"},
        {255, Binary, false, "[ff]", "[ff]"},    {0, FloatLsrf, false, "[00]", "[00]"},
        {'A', Hex, true, "[41]", "A"},           {'A', Unsigned, true, "[065]", "A"},
        {'A', Hex, false, "[41]", "[41]"},       {0x21, Hex, true, "[21]", "!"},
        {0x7E, Hex, true, "[7e]", "~"},          {0x20, Hex, true, "[20]", "[20]"},
        {0x7F, Hex, true, "[7f]", "[7f]"},       {'[', Hex, true, "[5b]", "[5b]"},
        {']', Unsigned, true, "[093]", "[093]"}, {':', Hex, true, "[3a]", ":"},
        {0x0D, Hex, true, "[0d]", "[0d]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(TrafficByteText(uint8_t(c.byte), c.format), QString::fromLatin1(c.exported));
        EXPECT_EQ(TrafficDisplayText(uint8_t(c.byte), c.format, c.ascii), QString::fromLatin1(c.shown));
    }
}

TEST(ProtocolModes, WideAndAscii)
{
    // Over modes 0 to 3 the two properties are independent: 2 and 3 are wide, 0 and 2 are ASCII.
    EXPECT_FALSE(IsWide32Mode(0));
    EXPECT_FALSE(IsWide32Mode(1));
    EXPECT_TRUE(IsWide32Mode(2));
    EXPECT_TRUE(IsWide32Mode(3));
    EXPECT_TRUE(IsAsciiMode(0));
    EXPECT_FALSE(IsAsciiMode(1));
    EXPECT_TRUE(IsAsciiMode(2));
    EXPECT_FALSE(IsAsciiMode(3));
    EXPECT_EQ(ReferencePrefixDigit(1), 0);
    EXPECT_EQ(ReferencePrefixDigit(2), 1);
    // The digits cross over here: function 3 has prefix 4 and function 4 has prefix 3.
    EXPECT_EQ(ReferencePrefixDigit(3), 4);
    EXPECT_EQ(ReferencePrefixDigit(4), 3);
}

TEST(DecodeValue, StandardConnection)
{
    const uint32_t b = FloatBits(2.5f);
    const std::vector<uint16_t> d = DoubleWordsLsrf(-3.25);
    CModbusMsg r = Request(3, 1, 5, {uint16_t(b), uint16_t(b >> 16), 0xFFFF, 0xFFFF, 77});
    EXPECT_EQ(DecodeValue(r, 0, FloatLsrf, false), 2.5f);
    // Here the item counts values, not registers as in FormatCell: long 1 is read from registers 2
    // and 3, which FormatCell would show at item 2.
    EXPECT_EQ(DecodeValue(r, 1, LongLsrf, false), -1.0f);
    // A float cannot hold 4294967295 exactly; the expected literal rounds to 4294967296 in the
    // same way.
    EXPECT_EQ(DecodeValue(r, 1, ULongMsrf, false), 4294967295.0f);
    EXPECT_EQ(DecodeValue(r, 2, LongLsrf, false), 0.0f) << "register 5 is not below the quantity";
    EXPECT_EQ(DecodeValue(r, 4, Unsigned, false), 77.0f);
    EXPECT_EQ(DecodeValue(r, 2, Integer, false), 65535.0f) << "Integer reads unsigned";
    EXPECT_EQ(DecodeValue(r, 3999, Hex, false), 0.0f);
    EXPECT_EQ(DecodeValue(r, 5000, Hex, false), 0.0f);

    const uint32_t m = FloatBits(-7.0f);
    EXPECT_EQ(DecodeValue(Request(4, 1, 2, {uint16_t(m >> 16), uint16_t(m)}), 0, FloatMsrf, false), -7.0f);
    EXPECT_EQ(DecodeValue(Request(3, 1, 2, {1, 2}), 0, LongMsrf, false), 65538.0f);
    EXPECT_EQ(DecodeValue(Request(3, 1, 2, {1, 2}), 0, ULongLsrf, false), 131073.0f);

    EXPECT_EQ(DecodeValue(Request(3, 1, 4, d), 0, DoubleLsrf, false), -3.25f);
    // Four words are stored but the quantity covers three, so the result is 0 and not a partial
    // value.
    EXPECT_EQ(DecodeValue(Request(3, 1, 3, d), 0, DoubleLsrf, false), 0.0f);
    const std::vector<uint16_t> msrf(d.rbegin(), d.rend());
    EXPECT_EQ(DecodeValue(Request(3, 1, 4, msrf), 0, DoubleMsrf, false), -3.25f);
    // Doubles beyond the float range saturate instead of overflowing the conversion.
    EXPECT_EQ(DecodeValue(Request(3, 1, 4, DoubleWordsLsrf(1e300)), 0, DoubleLsrf, false),
              std::numeric_limits<float>::infinity());
}

TEST(DecodeValue, BitsAndWide32Connection)
{
    // Any nonzero word decodes to 1, so 5 does too, whatever the format or mode.
    const CModbusMsg coils = Request(1, 1, 3, {0, 5, 1});
    EXPECT_EQ(DecodeValue(coils, 0, FloatLsrf, true), 0.0f);
    EXPECT_EQ(DecodeValue(coils, 1, FloatLsrf, false), 1.0f);

    const CModbusMsg ints = Request(3, 5001, 2, {12345, 0, 0xFFFB, 0xFFFF});
    EXPECT_EQ(DecodeValue(ints, 0, Unsigned, true), 12345.0f);
    EXPECT_EQ(DecodeValue(ints, 1, Unsigned, true), -5.0f);
    // Item 1999 would use words 3998 and 3999, the last pair in data; item 2000 starts beyond it.
    // Both must give 0.
    EXPECT_EQ(DecodeValue(ints, 1999, Unsigned, true), 0.0f);
    EXPECT_EQ(DecodeValue(ints, 2000, Unsigned, true), 0.0f);

    const uint32_t b = FloatBits(-1.25f);
    EXPECT_EQ(DecodeValue(Request(3, 7001, 1, {uint16_t(b), uint16_t(b >> 16)}), 0, Hex, true), -1.25f);
    // Address 6000 is outside the 32-bit areas, so item 1 is the single word 4 even though a float
    // format is asked for.
    EXPECT_EQ(DecodeValue(Request(3, 6000, 2, {3, 4}), 1, FloatLsrf, true), 4.0f);
}

} // namespace
