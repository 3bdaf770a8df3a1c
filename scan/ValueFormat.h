#pragma once

#include "scan/FormatTable.h"

#include <QString>

#include <cstdint>

class CModbusMsg;

// Turning the data words of a poll reply into text and numbers: cell values,
// point references, traffic bytes and the numbers behind running averages.
// Everything here is pure and formats into fixed stack buffers; the returned
// QString is the only allocation.

// Display format codes of a scan window (the first twelve; the byte orders
// and kinds beyond them are in FormatTable.h).
namespace DisplayFormat {
inline constexpr int Binary = 0;
inline constexpr int Hex = 1;
inline constexpr int Unsigned = 2;
inline constexpr int FloatLsrf = 3;  // two registers, first is the low half
inline constexpr int FloatMsrf = 4;  // two registers, first is the high half
inline constexpr int DoubleLsrf = 5; // four registers, first is the lowest quarter
inline constexpr int DoubleMsrf = 6; // four registers, first is the highest quarter
inline constexpr int Integer = 7;
inline constexpr int LongLsrf = 8;
inline constexpr int LongMsrf = 9;
inline constexpr int ULongLsrf = 10;
inline constexpr int ULongMsrf = 11;
inline constexpr int Count = 12; // the historical codes; FormatTable.h holds all of them
} // namespace DisplayFormat

// Leading digit of a point reference: 0, 1, 4, 3 for function codes 1-4 (0 for anything else).
int ReferencePrefixDigit(int function);

// Longest cell text FormatCell produces. A double whose "%f" text would be
// longer (magnitudes from about 1e38 on) shows "  ?????", as out-of-range floats do.
inline constexpr int kMaxCellChars = 48;

// Value text of item i (0 <= i < quantity) of a reply. wide32Connection: the
// document's connection is in a DANIEL/ENRON/OMNI mode. Items without a value
// in the format (second halves, an unpaired last register, words beyond the
// 4000 data words, an unknown format code) give the empty text. On a 32-bit
// register connection a 16-bit register shown in a multi-register format
// (possible when the document predates the connection) gets the unsigned text.
QString FormatCell(const CModbusMsg& request, int i, int displayFormat, bool wide32Connection);
// Same text into out (at least kMaxCellChars + 1 bytes); returns its length.
int FormatCellChars(char* out, const CModbusMsg& request, int i, int displayFormat, bool wide32Connection);

// Point reference of item i in the data grid: " %4XH:" with hexAddresses,
// else "%d%4d:" of prefix digit and address; start address 0 counts as 65536.
QString PointLabel(const CModbusMsg& request, int i, bool hexAddresses);
// Point reference on a printout: never hexadecimal, start address as stored.
QString PrintPointLabel(const CModbusMsg& request, int i);
// Reference of a whole range in a capture record: "%d%4d" of prefix digit and
// the stored start address, then ": ".
QString RangeLabel(const CModbusMsg& request);

// Bracketed traffic byte: "[%03d]" for formats 2 and 7, "[%02x]" otherwise.
QString TrafficByteText(uint8_t byte, int displayFormat);
// As shown in the traffic display: on an ASCII connection a byte 0x21-0x7E other
// than '[' and ']' is shown as itself, anything else bracketed.
QString TrafficDisplayText(uint8_t byte, int displayFormat, bool asciiConnection);
// Same texts into out (at least 6 bytes, NUL-terminated); returns the length (1, 4 or 5).
int TrafficByteChars(char* out, uint8_t byte, int displayFormat, bool asciiDisplay);

// Numeric value number i of a reply for running averages: i counts decoded
// values (the i-th 32-bit value starts at word 2i, the i-th 64-bit at word 4i).
// Multi-register values whose last word is not below the quantity give 0;
// words beyond the 4000 data words read as 0.
float DecodeValue(const CModbusMsg& request, int i, int displayFormat, bool wide32Connection);
