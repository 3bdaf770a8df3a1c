#pragma once

#include <QString>

#include <cstdint>

// Hexadecimal value fields of the write dialogs and the register editor. A
// text of up to 19 characters, each 0-9, A-F or a-f (an empty text is 0),
// accumulated digit by digit.
namespace HexEntry {
inline constexpr int kMaxChars = 19;

// 16-bit fields keep the low 16 bits: "12345" gives 0x2345.
bool Parse16(const QString& text, uint16_t& value);
// 32-bit fields take any value up to FFFFFFFF and refuse one that needs more
// than eight significant digits.
bool Parse32(const QString& text, uint32_t& value);

// Exactly 4 (8) upper-case digits with leading zeros.
QString Text16(uint16_t value);
QString Text32(uint32_t value);

// The messages and their caption.
inline constexpr const char* kCaption = "Invalid HEX Character";
inline constexpr const char* kMessage16 = "Please Enter a Value between 0000 and ffff";
inline constexpr const char* kMessage32 = "Please Enter a Value between 00000000 and ffffffff";
} // namespace HexEntry
