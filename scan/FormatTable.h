#pragma once

#include <QString>

#include <cstdint>

// What each display format code means: the kind of value, how many registers
// one value spans and how its bytes lie in them, and the names people read.
// Codes 0 to 11 are the historical ones; 12 and up are byte orders and kinds
// that many devices use. Stored files hold the code, so codes never move.
namespace DisplayFormat {
inline constexpr int FloatBadc = 12;
inline constexpr int FloatDcba = 13;
inline constexpr int LongBadc = 14;
inline constexpr int LongDcba = 15;
inline constexpr int ULongBadc = 16;
inline constexpr int ULongDcba = 17;
inline constexpr int DoubleBadc = 18; // BADCFEHG
inline constexpr int DoubleDcba = 19; // HGFEDCBA
inline constexpr int Int64Abcd = 20;  // ABCDEFGH
inline constexpr int Int64Cdab = 21;  // GHEFCDAB
inline constexpr int Int64Badc = 22;  // BADCFEHG
inline constexpr int Int64Dcba = 23;  // HGFEDCBA
inline constexpr int UInt64Abcd = 24;
inline constexpr int UInt64Cdab = 25;
inline constexpr int UInt64Badc = 26;
inline constexpr int UInt64Dcba = 27;
inline constexpr int Text = 28;        // two characters per register, high byte first
inline constexpr int TextSwapped = 29; // low byte first
inline constexpr int AllCount = 30;
} // namespace DisplayFormat

enum class ValueKind : uint8_t
{
    Binary,
    Hex,
    Unsigned,
    Integer,
    Float,
    Long,
    ULong,
    Double,
    Int64,
    UInt64,
    Text
};

// The byte order of a multi-register value, named by where the value's most
// significant byte A goes: ABCD(EFGH) big-endian, CDAB word swap (the least
// significant register first), BADC byte swap, DCBA little-endian.
struct ByteOrder
{
    bool lowRegisterFirst = false; // the first register holds the least significant bits
    bool swapBytes = false;        // each register holds its two bytes low byte first
};

struct FormatInfo
{
    ValueKind kind;
    int registers; // per value: 1, 2 or 4
    ByteOrder order;
    const char* name;     // as engineers read it, e.g. "Float (BADC, byte swap)"
    const char* menuText; // Display Options entry (in its submenu)
    const char* key;      // the automation name, e.g. "float_badc"
};

// nullptr for a code no format has.
const FormatInfo* FindFormat(int code);
// The code whose key or name is text (case-insensitive), or -1.
int FormatByName(const QString& text);
// The codes of one kind, in menu order.
int FormatsOfKind(ValueKind kind, int* codes, int capacity);
