#pragma once

#include "scripts/ScriptEntry.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

class Framing;

// Building a script entry's request and expected reply, and judging the reply
// that came back. Shared by the script runner and the user command (the byte
// lists).
class ScriptMessage
{
public:
    // The four bytes of one data or expected field: empty 00 00 00 00; with
    // a "." a single-precision float; with a lower-case x hexadecimal after
    // the first x; else signed decimal. Bit functions (0, 1, 2, 5, 15) put
    // integer fields low byte first; everything else (and every float) as two
    // registers, low-order register first, each high byte first.
    static std::array<uint8_t, 4> FieldBytes(const QByteArray& field, bool bitOrder);
    static uint32_t FieldValue(const QByteArray& field, bool* isFloat = nullptr);
    // count bytes taken from fields in order; missing fields count as "0".
    static QByteArray TakeBytes(const QList<QByteArray>& fields, int count, bool bitOrder);
    static bool IsBitFunction(int function);
    // A signed decimal field as the C library reads one: blanks, sign,
    // digits, anything after ignored; 0 without digits; held within 32 bits.
    static int32_t Decimal(const QByteArray& field);
    // An address field: hexadecimal after the first lower-case x, else
    // signed decimal (32 bits kept, wrapping).
    static int32_t Address(const QByteArray& field);

    // Builds entry.outFrame and entry.expectedFrame in the framing given.
    // Refuses (result ParseError and errorText set, both lengths 0) an entry
    // whose byte count would not fit its 8-bit field ("Invalid data Length,
    // (q)", "Invalid Number of Bytes, (q)") or whose frame would not fit
    // 512 bytes ("Frame Too Long, (n)").
    static bool Build(ScriptEntry& entry, const Framing& framing);

    // The verdict on a reply (its bytes as the library delivered them). On
    // modbus/TCP the CRC the library appends is checked and dropped first.
    static StepResult Check(const ScriptEntry& entry, const Framing& framing, const uint8_t* reply, int length);

    // "01,03,00,00" and "1,3,0,0".
    static QByteArray HexList(const uint8_t* bytes, int count);
    static QByteArray DecimalList(const uint8_t* bytes, int count);
};
