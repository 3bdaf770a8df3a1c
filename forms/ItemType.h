#pragma once

#include <cstdint>
#include <iterator>

// The type codes that the document file stores ahead of every item record;
// the poll step and the view dispatch on them.
namespace ItemType {
inline constexpr int32_t Text = 1;
inline constexpr int32_t Discrete = 2;
inline constexpr int32_t Register = 3;
inline constexpr int32_t Rectangle = 4;
inline constexpr int32_t Bitmap = 5;
inline constexpr int32_t Bar = 6;
inline constexpr int32_t Trend = 7;
inline constexpr int32_t Dial = 8;
inline constexpr int32_t Ellipse = 9;
inline constexpr int32_t TextEnum = 10;
inline constexpr int32_t RegisterBit = 11;
inline constexpr int32_t HotText = 12;

inline constexpr int32_t kFirst = Text;
inline constexpr int32_t kLast = HotText;

inline constexpr bool IsKnown(int32_t code)
{
    return code >= kFirst && code <= kLast;
}

// The texts of the insertion list, in code order (code 1 first).
inline constexpr const char* kInsertionTexts[] = {
    "Simple Text",    "Modbus Discrete Variable", "Modbus Register Value", "Simple Rectangle",
    "Simple Bitmap",  "Simple Bargraph",          "Simple Trend Chart",    "Dial Gauge",
    "Simple Ellipse", "Text Enumeration",         "Register Discrete Bit", "Hot Text",
};
static_assert(std::size(kInsertionTexts) == kLast - kFirst + 1);

// Polled at every tick of the form's timer (kind 6); trends poll per pen.
inline constexpr bool IsPolled(int32_t code)
{
    return code == Discrete || code == Register || code == Bar || code == Dial || code == TextEnum ||
           code == RegisterBit;
}
} // namespace ItemType
