#pragma once

#include "forms/ItemValue.h"

#include <QByteArray>

#include <cstdint>

class CModbusMsg;

// Texts form items make of their values: the value text of register items,
// the scale labels of bars and trends, and the match of enumeration entries.
// These are the forms' own formats, not the scan window's display formats.
// Texts are formatted into fixed stack buffers.
namespace FormValue {

// Longest text FormatChars produces (a float near its maximum printed with
// eight decimals), plus room to spare.
inline constexpr int kMaxChars = 64;

// Value text of a register item: "%5d", "%4xH" or a "%5.2f"-like format
// chosen by decimals (0 to 8; any other count prints two decimals).
QByteArray Format(const CModbusMsg& reply, const ItemValue::Scaling& scaling, int32_t decimals);
// Same text into out (at least kMaxChars + 1 bytes); returns its length.
int FormatChars(char* out, const CModbusMsg& reply, const ItemValue::Scaling& scaling, int32_t decimals);

// How often a value is divided by ten for a decimal count: 0 for counts
// below 1; larger counts are clamped at 400, beyond which a float and a
// double have long become 0 and stay 0, so the text is the same.
int DecimalDivisions(int32_t decimals);

// "%3.2f" of a limit, as bar graphs and trend charts print their scale.
QByteArray LimitText(float limit);

// Whether an enumeration entry's value names the scaled value: the unsigned
// value in single precision must equal it exactly (so a fraction, a negative
// value or NaN never matches).
bool EnumerationMatches(uint32_t entryValue, float scaled);

// Text shown when no enumeration entry matches.
inline constexpr char kUndefined[] = "Undefined";

} // namespace FormValue
