#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class CModbusMsg;

// What ReadValueAs and WriteValueAs do with a value in a named display format:
// the value's text from a poll request's words, and the words of a typed value.
// The texts are exact: integers in full, floats and doubles in the shortest
// text that reads back to the same bits, text as its 8-bit characters.
namespace ValueAs {

// The most characters one text write carries: 123 registers, what function 16 takes.
inline constexpr int kMaxTextChars = 246;

// The value of the format's registers from word index on (text: the characters
// from index up to a NUL or the request's end). False when the value's
// registers reach beyond the request's quantity.
bool Read(const CModbusMsg& request, int index, int format, QString& text);

// The registers of value in format; false with a reason in error for a text
// that is no value of the format (out of range, not a number, characters
// beyond 8 bits, a text longer than kMaxTextChars).
bool Words(int format, const QString& value, std::vector<uint16_t>& words, QString& error);

} // namespace ValueAs
