/*
 * Checks how the 16-bit words of a reply become a number and then a text, depending on format
 * code, scaling limits and decimal count. Small helpers build the input: one puts words into an
 * answered message, others split floating-point values into words, and reversing those words gives
 * the swapped formats. Tables of cases then run through Format or ItemValue::Scaled, and a
 * mismatch names its case. The remaining tests cover the extremes: NaN and infinity, the longest
 * texts against the buffer size, huge decimal counts, enumeration matching and the number of words
 * a format needs.
 */
#include "forms/FormValue.h"
#include "forms/ItemValue.h"
#include "link/CModbusMsg.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

// Readable failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QByteArray& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using namespace FormValue;
using ValueScaling = ItemValue::Scaling;

// Value format codes.
enum : int32_t
{
    // The codes run from 0 to 12 in this order and Count is therefore 13. The expected table in
    // QuantityFollowsFormat is indexed by them, so a code inserted in the middle shifts both.
    Unsigned = 0,
    Hexadecimal,
    Scaled4095,
    Scaled9999,
    Float,
    FloatSwapped,
    Double,
    DoubleSwapped,
    Signed,
    UserUnsigned,
    UserSigned,
    Long,
    LongSwapped,
    Count
};

// Result 0 marks the message as answered. Words that are not given keep the message's initial
// contents, and the list must not be longer than the data array.
CModbusMsg Reply(std::vector<uint16_t> words)
{
    CModbusMsg r;
    r.result = 0;
    for (std::size_t k = 0; k < words.size(); ++k)
        r.data[k] = words[k];
    return r;
}

// memcpy takes the bit pattern without an aliasing violation. Example: 1.5f is 0x3FC00000 and
// becomes {0x0000, 0x3FC0}.
std::vector<uint16_t> FloatWords(float v) // low half first
{
    uint32_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return {uint16_t(b & 0xFFFF), uint16_t(b >> 16)};
}

// Each cast keeps the low 16 bits of the shifted pattern. Example: 3.125 is 0x4009000000000000 and
// becomes {0, 0, 0, 0x4009}.
std::vector<uint16_t> DoubleWords(double v) // lowest quarter first
{
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return {uint16_t(b), uint16_t(b >> 16), uint16_t(b >> 32), uint16_t(b >> 48)};
}

// Turns the word order round for the swapped formats; the bytes within a word stay as they are.
template <class T>
std::vector<T> Reversed(std::vector<T> v)
{
    return {v.rbegin(), v.rend()};
}

// The values follow the member order of ItemValue::Scaling: format, low, high, rawLow, rawHigh.
// The defaults let formats that ignore the limits name just their code.
ValueScaling Scaling(int format, float low = 0.0f, float high = 100.0f, int32_t rawLow = 0, int32_t rawHigh = 65535)
{
    return {format, low, high, rawLow, rawHigh};
}

struct TextCase
{
    const char* what;
    ValueScaling scaling;
    int32_t decimals;
    std::vector<uint16_t> words;
    const char* text;
};

// Whole results are padded to five characters, so leading spaces in the expected texts count.
// Decimals divide integer formats by ten each time, while float and double values are only printed
// with that many places: 12345 with 2 becomes 123.45, but 1.5f with 1 stays 1.5. Outside 0 to 8
// the text falls back to two places.
TEST(FormValue, TextsByFormatAndDecimals)
{
    // Worked cases: 4999 of 9999 on 0 to 100 is 49.99499, hence 49.99; the signed raw value -1 on
    // -100 to 100 maps to -1 + 99 / 200 x 2 = -0.01. Plain Long takes the high word first, the
    // reverse of Float: {0xFFFF, 0xFFFE} is -2, and swapped it is 0xFFFEFFFF = -65537.
    const TextCase cases[] = {
        {"unsigned, two decimals", Scaling(Unsigned), 2, {12345}, "123.45"},
        {"unsigned, whole", Scaling(Unsigned), 0, {12345}, "12345"},
        {"unsigned, whole, right-aligned", Scaling(Unsigned), 0, {5}, "    5"},
        {"unsigned, top word", Scaling(Unsigned), 0, {65535}, "65535"},
        {"unsigned, five decimals", Scaling(Unsigned), 5, {12345}, "0.12345"},
        {"unsigned, eight decimals", Scaling(Unsigned), 8, {1}, "0.00000001"},
        {"unsigned, negative decimals: no division, two places", Scaling(Unsigned), -3, {12345}, "12345.00"},
        {"unsigned, nine decimals: two places", Scaling(Unsigned), 9, {12345}, " 0.00"},
        {"hex", Scaling(Hexadecimal), 0, {0x00AB}, "  abH"},
        {"hex ignores decimals", Scaling(Hexadecimal), 3, {0xBEEF}, "beefH"},
        {"scaled 4095 at the top", Scaling(Scaled4095), 2, {5000}, "100.00"},
        {"scaled 4095 middle", Scaling(Scaled4095, -10, 10), 3, {0}, "-10.000"},
        {"scaled 9999 at 9999", Scaling(Scaled9999, 0, 50), 1, {9999}, " 50.0"},
        {"scaled 9999 below", Scaling(Scaled9999), 2, {4999}, "49.99"},
        {"float", Scaling(Float), 1, FloatWords(1.5f), "  1.5"},
        {"float swapped", Scaling(FloatSwapped), 2, Reversed(FloatWords(-2.25f)), "-2.25"},
        {"double", Scaling(Double), 3, DoubleWords(3.125), "3.125"},
        {"double swapped", Scaling(DoubleSwapped), 0, Reversed(DoubleWords(-42.0)), "  -42"},
        {"signed, whole", Scaling(Signed), 0, {0xFFFF}, "   -1"},
        {"signed, one decimal", Scaling(Signed), 1, {0xFFFF}, " -0.1"},
        {"user unsigned", Scaling(UserUnsigned, 0, 10, 0, 1000), 2, {500}, " 5.00"},
        {"user unsigned above", Scaling(UserUnsigned, 0, 10, 0, 1000), 2, {1500}, "10.00"},
        {"user unsigned below", Scaling(UserUnsigned, 3, 10, 100, 1000), 2, {50}, " 3.00"},
        {"user signed", Scaling(UserSigned, -1, 1, -100, 100), 2, {0xFFFF}, "-0.01"},
        {"long", Scaling(Long), 0, {0xFFFF, 0xFFFE}, "   -2"},
        {"long swapped", Scaling(LongSwapped), 0, {0xFFFF, 0xFFFE}, "-65537"},
        {"long, decimals in double", Scaling(Long), 2, {0x0001, 0xE240}, "1234.56"},
        {"format above 12 is unsigned", Scaling(13), 0, {12345}, "12345"},
        {"negative format: number of word 0", Scaling(-1), 0, {12345}, "12345"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(Format(Reply(c.words), c.scaling, c.decimals), QByteArray(c.text)) << c.what;
}

struct NumberCase
{
    const char* what;
    ValueScaling scaling;
    std::vector<uint16_t> words;
    float value;
};

// Scaled gives the number before any decimals are applied. Raw values map linearly from
// rawLow..rawHigh to low..high, so 10 on a raw range of 10 to 20 gives the low limit 1.
TEST(FormValue, ScaledValues)
{
    const NumberCase cases[] = {
        {"unsigned", Scaling(Unsigned), {40000}, 40000.0f},
        {"hex is the word", Scaling(Hexadecimal), {0x10}, 16.0f},
        {"unknown code is unsigned", Scaling(99), {7}, 7.0f},
        {"scaled 4095 at 4095", Scaling(Scaled4095), {4095}, 100.0f},
        {"scaled 4095 half", Scaling(Scaled4095, 0, 4095), {2000}, 2000.0f / 4095.0f * 4095.0f},
        {"signed", Scaling(Signed), {0x8000}, -32768.0f},
        {"user unsigned at rawLow", Scaling(UserUnsigned, 1, 2, 10, 20), {10}, 1.0f},
        {"user unsigned at rawHigh", Scaling(UserUnsigned, 1, 2, 10, 20), {20}, 2.0f},
        {"user signed", Scaling(UserSigned, 0, 100, -32768, 32767), {0x8000}, 0.0f},
        {"long", Scaling(Long), {0x0001, 0x0000}, 65536.0f},
        {"long swapped", Scaling(LongSwapped), {0x0000, 0x0001}, 65536.0f},
        {"double rounds to single", Scaling(Double), DoubleWords(0.1), 0.1f},
        {"double beyond float: infinity", Scaling(Double), DoubleWords(1e300), std::numeric_limits<float>::infinity()},
        {"double below float: -infinity", Scaling(DoubleSwapped), Reversed(DoubleWords(-1e300)),
         -std::numeric_limits<float>::infinity()},
        // The raw range of a file can span more than 32 bits: its difference
        // is taken without overflow (0 is half way from INT_MIN to INT_MAX).
        {"raw range of 2^32", Scaling(UserUnsigned, 0, 100, INT_MIN, INT_MAX), {0}, 50.0f},
        {"raw range of 2^32, signed", Scaling(UserSigned, 0, 100, INT_MIN, INT_MAX), {0xFFFF}, 50.0f},
        {"rawLow INT_MIN", Scaling(UserUnsigned, 0, 1, INT_MIN, 65535), {65534}, 1.0f},
    };
    // The comparison allows four units in the last place, which absorbs rounding in the scaling;
    // infinities have to match in sign.
    for (const NumberCase& c : cases)
        EXPECT_FLOAT_EQ(ItemValue::Scaled(Reply(c.words), c.scaling), c.value) << c.what;
}

TEST(FormValue, NanComesThroughAndPrints)
{
    // NaN is unequal even to itself, hence isnan instead of a comparison. The text is only
    // searched for "nan", since C libraries may add a sign.
    const CModbusMsg nan = Reply(FloatWords(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(std::isnan(ItemValue::Scaled(nan, Scaling(Float))));
    EXPECT_TRUE(Format(nan, Scaling(Float), 2).contains("nan"));
    EXPECT_EQ(Format(Reply(FloatWords(std::numeric_limits<float>::infinity())), Scaling(Float), 8),
              QByteArray("      inf"));
}

TEST(FormValue, LargestTextsFit)
{
    // The longest case: a sign, 39 digits, the point and 8 decimals make 49 characters. The buffer
    // has one more place than kMaxChars for the terminator.
    const CModbusMsg big = Reply(FloatWords(-std::numeric_limits<float>::max()));
    char text[kMaxChars + 1];
    for (int decimals = 0; decimals <= 8; ++decimals) {
        const int length = FormatChars(text, big, Scaling(Float), decimals);
        EXPECT_EQ(length, static_cast<int>(std::strlen(text)));
        EXPECT_LT(length, kMaxChars);
        EXPECT_EQ(text[0], '-');
    }
}

// A decimal count from a file counts divisions by ten: the count is clamped
// where more divisions cannot change the text, so 2^31 never runs.
TEST(FormValue, DecimalCountsAreClamped)
{
    EXPECT_EQ(DecimalDivisions(-5), 0);
    EXPECT_EQ(DecimalDivisions(0), 0);
    EXPECT_EQ(DecimalDivisions(8), 8);
    EXPECT_EQ(DecimalDivisions(400), 400);
    EXPECT_EQ(DecimalDivisions(INT_MAX), 400);
    EXPECT_EQ(Format(Reply({65535}), Scaling(Unsigned), INT_MAX), QByteArray(" 0.00"));
    // Dividing -32768 down to nothing leaves a negative zero, and its sign is printed.
    EXPECT_EQ(Format(Reply({0x8000}), Scaling(Signed), INT_MAX), QByteArray("-0.00"));
    EXPECT_EQ(Format(Reply({0x7FFF, 0xFFFF}), Scaling(Long), INT_MAX), QByteArray(" 0.00"));
    // A negative count divides not at all: swapped, the words form 0xFFFF7FFF, which is -32769.
    EXPECT_EQ(Format(Reply({0x7FFF, 0xFFFF}), Scaling(LongSwapped), INT_MIN), QByteArray("-32769.00"));
}

// Where the loop's end is reached within the clamp the text is exactly that of
// dividing decimals times.
TEST(FormValue, DivisionsMatchTheLongLoopNearTheClamp)
{
    // The counts lie around the points where the values vanish: 65535 as a float after about 50
    // divisions, 2147483647 as a double after about 333. The last three surround the clamp at 400.
    for (const int32_t decimals : {40, 45, 46, 50, 320, 330, 399, 400, 401}) {
        float f = 65535.0f;
        double d = 2147483647.0;
        for (int k = 0; k < decimals; ++k) {
            f /= 10.0f;
            d /= 10.0;
        }
        char expected[80];
        std::snprintf(expected, sizeof expected, "%5.2f", static_cast<double>(f));
        EXPECT_EQ(Format(Reply({65535}), Scaling(Unsigned), decimals), QByteArray(expected)) << decimals;
        std::snprintf(expected, sizeof expected, "%5.2f", d);
        EXPECT_EQ(Format(Reply({0x7FFF, 0xFFFF}), Scaling(Long), decimals), QByteArray(expected)) << decimals;
    }
}

// Limit texts have two decimals and no padding: 0 gives "0.00", where Format would put a space in
// front.
TEST(FormValue, LimitTexts)
{
    EXPECT_EQ(LimitText(0.0f), QByteArray("0.00"));
    EXPECT_EQ(LimitText(100.0f), QByteArray("100.00"));
    EXPECT_EQ(LimitText(-2.5f), QByteArray("-2.50"));
    EXPECT_LT(LimitText(std::numeric_limits<float>::max()).size(), kMaxChars);
}

TEST(FormValue, EnumerationMatchesExactlyInSinglePrecision)
{
    EXPECT_TRUE(EnumerationMatches(2, 2.0f));
    EXPECT_FALSE(EnumerationMatches(2, 2.5f));
    EXPECT_FALSE(EnumerationMatches(3, 2.0f));
    // The entry is compared as an unsigned number, so 0xFFFFFFFF becomes 4294967296 in single
    // precision and not -1.
    EXPECT_FALSE(EnumerationMatches(0xFFFFFFFFu, -1.0f));
    EXPECT_FALSE(EnumerationMatches(0, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(EnumerationMatches(16777217u, 16777216.0f)); // rounds to the same single
    EXPECT_TRUE(EnumerationMatches(0, -0.0f));
}

TEST(FormValue, QuantityFollowsFormat)
{
    // Words per code, in the order of the enum. A code added without a number here gets 0 and
    // fails the test.
    const int expected[Count] = {1, 1, 1, 1, 2, 2, 4, 4, 1, 1, 1, 2, 2};
    for (int format = 0; format < Count; ++format)
        EXPECT_EQ(ItemValue::QuantityFor(format), expected[format]) << format;
    // Codes outside 0 to 12 need one word, in line with Format, which reads them from word 0.
    EXPECT_EQ(ItemValue::QuantityFor(-1), 1);
    EXPECT_EQ(ItemValue::QuantityFor(13), 1);
}

} // namespace
