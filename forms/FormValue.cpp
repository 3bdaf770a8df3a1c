#include "forms/FormValue.h"

#include "link/CModbusMsg.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace FormValue {

namespace {

// Dividing by ten more often than this cannot change the printed text: a float
// reaches zero after about 46 divisions and a double after about 330, and both
// then stay zero. So a decimal count from a file never drives a long loop.
constexpr int kMaxDivisions = 400;

// Number formats by decimal count; any other count prints two decimals.
constexpr const char* kDecimalFormats[] = {"%5.0f", "%5.1f", "%5.2f", "%5.3f", "%5.4f",
                                           "%6.5f", "%7.6f", "%8.7f", "%9.8f"};
constexpr int kDecimalFormatCount = static_cast<int>(sizeof kDecimalFormats / sizeof kDecimalFormats[0]);
constexpr int kDefaultDecimals = 2;

constexpr int kValueBuffer = kMaxChars + 1;
constexpr int kFormatUnsigned = 0;
constexpr int kFormatHex = 1;
constexpr int kFormatSigned = 8;
constexpr int kFormatLong = 11;
constexpr int kFormatLongSwapped = 12;

const char* DecimalFormat(int32_t decimals)
{
    return (decimals >= 0 && decimals < kDecimalFormatCount) ? kDecimalFormats[decimals]
                                                             : kDecimalFormats[kDefaultDecimals];
}

uint16_t Word(const CModbusMsg& r, int i)
{
    return r.WordAt(i);
}

int32_t Long(const CModbusMsg& r, int high, int low)
{
    return static_cast<int32_t>((static_cast<uint32_t>(Word(r, high)) << 16) | Word(r, low));
}

int Print(char* out, const char* format, double v)
{
    const int length = std::snprintf(out, kValueBuffer, format, v);
    if (length < 0)
        return 0;
    return length < kValueBuffer ? length : kValueBuffer - 1;
}

int PrintInt(char* out, const char* format, long long v)
{
    const int length = std::snprintf(out, kValueBuffer, format, v);
    if (length < 0)
        return 0;
    return length < kValueBuffer ? length : kValueBuffer - 1;
}

// A 16-bit register as a whole number or divided by ten per decimal, in single precision.
int WordText(char* out, int32_t word, int32_t decimals)
{
    if (decimals == 0)
        return PrintInt(out, "%5lld", word);
    auto v = static_cast<float>(word);
    for (int k = DecimalDivisions(decimals); k > 0; --k)
        v /= 10.0f;
    return Print(out, DecimalFormat(decimals), v);
}

// A 32-bit register pair likewise, in double precision.
int LongText(char* out, int32_t value, int32_t decimals)
{
    if (decimals == 0)
        return PrintInt(out, "%5lld", value);
    auto v = static_cast<double>(value);
    for (int k = DecimalDivisions(decimals); k > 0; --k)
        v /= 10.0;
    return Print(out, DecimalFormat(decimals), v);
}

} // namespace

int DecimalDivisions(int32_t decimals)
{
    if (decimals <= 0)
        return 0;
    return decimals < kMaxDivisions ? decimals : kMaxDivisions;
}

int FormatChars(char* out, const CModbusMsg& reply, const ItemValue::Scaling& scaling, int32_t decimals)
{
    const int format = scaling.format > kFormatLongSwapped ? kFormatUnsigned : scaling.format;
    switch (format) {
    case kFormatUnsigned: return WordText(out, Word(reply, 0), decimals);
    case kFormatSigned: return WordText(out, static_cast<int16_t>(Word(reply, 0)), decimals);
    case kFormatHex: return PrintInt(out, "%4llxH", Word(reply, 0));
    case kFormatLong: return LongText(out, Long(reply, 0, 1), decimals);
    case kFormatLongSwapped: return LongText(out, Long(reply, 1, 0), decimals);
    default: return Print(out, DecimalFormat(decimals), ItemValue::Scaled(reply, scaling));
    }
}

QByteArray Format(const CModbusMsg& reply, const ItemValue::Scaling& scaling, int32_t decimals)
{
    char text[kValueBuffer];
    const int length = FormatChars(text, reply, scaling, decimals);
    return QByteArray(text, length);
}

QByteArray LimitText(float limit)
{
    char text[kValueBuffer];
    const int length = Print(text, "%3.2f", limit);
    return QByteArray(text, length);
}

bool EnumerationMatches(uint32_t entryValue, float scaled)
{
    return static_cast<float>(entryValue) == scaled;
}

} // namespace FormValue
