/*
 * Converts the raw 16-bit words of a reply into one single-precision number, chosen by the format
 * code. Formats 2, 3, 9 and 10 map a raw range onto scaledLow to scaledHigh; the others take the
 * words as an integer or floating-point number and ignore the limits. QuantityFor tells how many
 * words to poll and has to agree with the words that Scaled uses for the same format.
 */
#include "forms/ItemValue.h"

#include "link/CModbusMsg.h"

#include <bit>
#include <cmath>
#include <limits>
#include <cstdint>

namespace ItemValue {

namespace {

constexpr float kScale4095 = 4095.0f;
constexpr float kScale9999 = 9999.0f;

float Span(float fraction, const Scaling& s)
{
    return fraction * (s.scaledHigh - s.scaledLow) + s.scaledLow;
}

float UserScaled(int32_t raw, const Scaling& s)
{
    // Testing the high limit first settles equal limits: a raw value on both gives scaledHigh, and
    // the division below is not reached with a zero range.
    if (raw >= s.rawHigh)
        return s.scaledHigh;
    if (raw <= s.rawLow)
        return s.scaledLow;
    // raw lies strictly between the two, so the range is positive; it is
    // taken in 64 bits because a stored pair can span more than int32.
    const float range = static_cast<float>(int64_t{s.rawHigh} - s.rawLow);
    const float offset = static_cast<float>(int64_t{raw} - s.rawLow);
    return Span(offset / range, s);
}

float FromBits32(uint16_t high, uint16_t low)
{
    // The words 0x42C8 and 0x0000 join to 0x42C80000, which is 100.0.
    return std::bit_cast<float>((uint32_t{high} << 16) | low);
}

double FromWords64(uint16_t w3, uint16_t w2, uint16_t w1, uint16_t w0)
{
    return std::bit_cast<double>((uint64_t{w3} << 48) | (uint64_t{w2} << 32) | (uint64_t{w1} << 16) | w0);
}

// Rounds to single precision; doubles beyond its range become infinities
// (a plain conversion of them is undefined).
float ToFloat(double value)
{
    // NaN fails both comparisons and passes through the cast as NaN.
    constexpr double kMax = std::numeric_limits<float>::max();
    if (value > kMax)
        return std::numeric_limits<float>::infinity();
    if (value < -kMax)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

} // namespace

float Scaled(const CModbusMsg& r, const Scaling& s)
{
    // Four words are read whatever the format; shorter formats ignore the rest.
    const uint16_t w0 = r.WordAt(0), w1 = r.WordAt(1), w2 = r.WordAt(2), w3 = r.WordAt(3);
    switch (s.format) {
    // With limits 0 and 100, a word of 819 gives about 20, and 4095 or more gives exactly
    // scaledHigh.
    case 2: return w0 >= 4095 ? s.scaledHigh : Span(static_cast<float>(w0) / kScale4095, s);
    case 3: return w0 >= 9999 ? s.scaledHigh : Span(static_cast<float>(w0) / kScale9999, s);
    // The even codes 4 and 6 take the first word as the lowest part, 5 and 7 as the highest. For
    // the longs it is the reverse: 11 is high word first, 12 low word first.
    case 4: return FromBits32(w1, w0);
    case 5: return FromBits32(w0, w1);
    case 6: return ToFloat(FromWords64(w3, w2, w1, w0));
    case 7: return ToFloat(FromWords64(w0, w1, w2, w3));
    // The cast restores the sign: 0xFFFF becomes -1.
    case 8: return static_cast<float>(static_cast<int16_t>(w0));
    case 9: return UserScaled(w0, s);
    case 10: return UserScaled(static_cast<int16_t>(w0), s);
    case 11: return static_cast<float>(static_cast<int32_t>((uint32_t{w0} << 16) | w1));
    case 12: return static_cast<float>(static_cast<int32_t>((uint32_t{w1} << 16) | w0));
    default: return static_cast<float>(w0); // 0, 1 and unknown codes
    }
}

uint16_t QuantityFor(int32_t format)
{
    switch (format) {
    case 6:
    case 7: return 4;
    case 4:
    case 5:
    case 11:
    case 12: return 2;
    default: return 1;
    }
}

} // namespace ItemValue
