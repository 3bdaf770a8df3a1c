#include "forms/FormValue.h"

#include "link/CModbusMsg.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr float kFullScale4095 = 4095.0f;
constexpr float kFullScale9999 = 9999.0f;
constexpr uint16_t kTop4095 = 4095;
constexpr uint16_t kTop9999 = 9999;

// Dividing by ten more often than this cannot change the printed text: a float
// reaches zero after about 46 divisions and a double after about 330, and both
// then stay zero. So a decimal count from a file never drives a long loop.
constexpr int kMaxDivisions = 400;

// Number formats by decimal count; any other count prints two decimals.
constexpr const char* kDecimalFormats[] = {"%5.0f", "%5.1f", "%5.2f", "%5.3f", "%5.4f",
                                           "%6.5f", "%7.6f", "%8.7f", "%9.8f"};
constexpr int kDecimalFormatCount = static_cast<int>(sizeof kDecimalFormats / sizeof kDecimalFormats[0]);
constexpr int kDefaultDecimals = 2;

constexpr int kValueBuffer = kMaxValueChars + 1;

const char* DecimalFormat(int32_t decimals)
{
    return (decimals >= 0 && decimals < kDecimalFormatCount) ? kDecimalFormats[decimals]
                                                             : kDecimalFormats[kDefaultDecimals];
}

float FloatFromBits(uint32_t bits)
{
    float v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double DoubleFromBits(uint64_t bits)
{
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Narrowing a double beyond the float range is undefined; saturate to infinity.
float ToFloat(double v)
{
    if (v > static_cast<double>(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (v < -static_cast<double>(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

uint16_t Word(const CModbusMsg& r, int i)
{
    return r.WordAt(i);
}

int32_t Long(const CModbusMsg& r, int high, int low)
{
    return static_cast<int32_t>((static_cast<uint32_t>(Word(r, high)) << 16) | Word(r, low));
}

float FixedScale(uint16_t word, uint16_t top, float fullScale, const ValueScaling& s)
{
    if (word >= top)
        return s.scaledHigh;
    return static_cast<float>(word) / fullScale * (s.scaledHigh - s.scaledLow) + s.scaledLow;
}

// Raw and limits are 32-bit values from a file: their differences are taken in
// 64 bits, where they cannot overflow, before turning single precision.
float UserScale(int64_t raw, const ValueScaling& s)
{
    if (raw >= s.rawHigh)
        return s.scaledHigh;
    if (raw <= s.rawLow)
        return s.scaledLow;
    const auto offset = static_cast<float>(raw - s.rawLow);
    const auto range = static_cast<float>(static_cast<int64_t>(s.rawHigh) - s.rawLow);
    return offset / range * (s.scaledHigh - s.scaledLow) + s.scaledLow;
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

int FormatQuantity(int format)
{
    switch (format) {
    case FormFormat::Double:
    case FormFormat::DoubleSwapped: return 4;
    case FormFormat::Float:
    case FormFormat::FloatSwapped:
    case FormFormat::Long:
    case FormFormat::LongSwapped: return 2;
    default: return 1;
    }
}

float GetScaledValue(const CModbusMsg& reply, const ValueScaling& scaling)
{
    const uint16_t w0 = Word(reply, 0);
    switch (scaling.format) {
    case FormFormat::Scaled4095: return FixedScale(w0, kTop4095, kFullScale4095, scaling);
    case FormFormat::Scaled9999: return FixedScale(w0, kTop9999, kFullScale9999, scaling);
    case FormFormat::Float: return FloatFromBits(static_cast<uint32_t>(w0) | (uint32_t{Word(reply, 1)} << 16));
    case FormFormat::FloatSwapped: return FloatFromBits((static_cast<uint32_t>(w0) << 16) | Word(reply, 1));
    case FormFormat::Double:
    case FormFormat::DoubleSwapped: {
        uint64_t bits = 0;
        for (int k = 0; k < 4; ++k) {
            const int word = scaling.format == FormFormat::Double ? 3 - k : k;
            bits = (bits << 16) | Word(reply, word);
        }
        return ToFloat(DoubleFromBits(bits));
    }
    case FormFormat::Signed: return static_cast<float>(static_cast<int16_t>(w0));
    case FormFormat::UserUnsigned: return UserScale(w0, scaling);
    case FormFormat::UserSigned: return UserScale(static_cast<int16_t>(w0), scaling);
    case FormFormat::Long: return static_cast<float>(Long(reply, 0, 1));
    case FormFormat::LongSwapped: return static_cast<float>(Long(reply, 1, 0));
    default: return static_cast<float>(w0); // 0, 1 and unknown codes
    }
}

int FormatValueChars(char* out, const CModbusMsg& reply, const ValueScaling& scaling, int32_t decimals)
{
    const int format = scaling.format > FormFormat::LongSwapped ? FormFormat::Unsigned : scaling.format;
    switch (format) {
    case FormFormat::Unsigned: return WordText(out, Word(reply, 0), decimals);
    case FormFormat::Signed: return WordText(out, static_cast<int16_t>(Word(reply, 0)), decimals);
    case FormFormat::Hexadecimal: return PrintInt(out, "%4llxH", Word(reply, 0));
    case FormFormat::Long: return LongText(out, Long(reply, 0, 1), decimals);
    case FormFormat::LongSwapped: return LongText(out, Long(reply, 1, 0), decimals);
    default: {
        ValueScaling s = scaling;
        s.format = format;
        return Print(out, DecimalFormat(decimals), GetScaledValue(reply, s));
    }
    }
}

QString FormatValue(const CModbusMsg& reply, const ValueScaling& scaling, int32_t decimals)
{
    char text[kValueBuffer];
    const int length = FormatValueChars(text, reply, scaling, decimals);
    return QString::fromLatin1(text, length);
}

QString LimitText(float limit)
{
    char text[kValueBuffer];
    const int length = Print(text, "%3.2f", limit);
    return QString::fromLatin1(text, length);
}

bool EnumerationMatches(uint32_t entryValue, float scaled)
{
    return static_cast<float>(entryValue) == scaled;
}
