#pragma once

#include <QString>

#include <cstdint>

class CModbusMsg;

// How form items turn the data words of their last reply into a number and a
// text. These are the forms' own value formats, not the scan window's display
// formats. Pure functions; texts are formatted into fixed stack buffers.

// Value format codes of register items and trend pens.
namespace FormFormat {
inline constexpr int Unsigned = 0;
inline constexpr int Hexadecimal = 1;
inline constexpr int Scaled4095 = 2;
inline constexpr int Scaled9999 = 3;
inline constexpr int Float = 4;        // word 0 is the low half
inline constexpr int FloatSwapped = 5; // word 0 is the high half
inline constexpr int Double = 6;       // word 0 is the lowest quarter
inline constexpr int DoubleSwapped = 7;
inline constexpr int Signed = 8;
inline constexpr int UserUnsigned = 9;
inline constexpr int UserSigned = 10;
inline constexpr int Long = 11;        // word 0 is the high half
inline constexpr int LongSwapped = 12; // word 1 is the high half
inline constexpr int Count = 13;
} // namespace FormFormat

// The scaling fields a register item and a trend pen share.
struct ValueScaling
{
    int32_t format = 0;
    float scaledLow = 0.0f;
    float scaledHigh = 100.0f;
    int32_t rawLow = 0;
    int32_t rawHigh = 65535;
};

// Registers a value in this format occupies: 4 for doubles, 2 for the
// 32-bit formats, 1 otherwise (pens and dials set their quantity from it).
int FormatQuantity(int format);

// The number behind a register item's value, in single precision, from words
// 0 to 3 of reply. An unknown format code counts as code 0. NaN and infinities
// of the float formats come through as they are; drawing copes with them.
float GetScaledValue(const CModbusMsg& reply, const ValueScaling& scaling);

// Longest text FormatValueChars produces (a float near its maximum printed
// with eight decimals), plus room to spare.
inline constexpr int kMaxValueChars = 64;

// Value text of a register item: "%5d", "%4xH" or a "%5.2f"-like format
// chosen by decimals (0 to 8; any other count prints two decimals).
QString FormatValue(const CModbusMsg& reply, const ValueScaling& scaling, int32_t decimals);
// How often a value is divided by ten for a decimal count: 0 for counts
// below 1; counts from a file are clamped at 400, beyond which both a float
// and a double have long become 0 and stay 0, so the text is the same.
int DecimalDivisions(int32_t decimals);
// Same text into out (at least kMaxValueChars + 1 bytes); returns its length.
int FormatValueChars(char* out, const CModbusMsg& reply, const ValueScaling& scaling, int32_t decimals);

// "%3.2f" of a limit, as bar graphs and trend charts print their scale.
QString LimitText(float limit);

// Whether an enumeration entry's value names the scaled value: the unsigned
// value in single precision must equal it exactly (so a fraction, a negative
// value or NaN never matches).
bool EnumerationMatches(uint32_t entryValue, float scaled);

// Text shown when no enumeration entry matches.
inline constexpr char kUndefinedText[] = "Undefined";
