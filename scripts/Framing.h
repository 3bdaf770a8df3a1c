#pragma once

#include "tarquel/Checksum.h"

#include <cstddef>
#include <cstdint>

struct ConnectionSettings;

// How hand-built frames (script steps and the user command) look on one
// connection, and their check values.
//
// The rule, the same for scripts and the user command, follows the frames the
// library itself puts on that link:
//   - no connection of that name: Rtu (binary, CRC-16);
//   - modbus/TCP, plain or over TLS, whatever its mode: Tcp. The request is
//     built like an RTU frame with its CRC (the library replaces the CRC by
//     an MBAP header); the reply comes back from the library with a CRC
//     appended, so ReplyBody checks and removes it, and the expected reply
//     carries none;
//   - every other link (serial, modem, TelNet, raw TCP) by its protocol mode:
//     modes 0 (ASCII) and 2 (DANIEL/ENRON/OMNI ASCII) are Ascii (":", hex
//     pairs, LRC, CR LF); modes 1 (RTU) and 3 (DANIEL/ENRON/OMNI RTU) are Rtu.
class Framing
{
public:
    enum class Kind
    {
        Rtu,
        Tcp,
        Ascii
    };

    static constexpr int kFrameRoom = 512; // longest frame built or expected

    explicit Framing(Kind kind = Kind::Rtu) : kind_(kind) {}
    static Framing For(const ConnectionSettings* connection);

    Kind kind() const { return kind_; }
    bool Binary() const { return kind_ != Kind::Ascii; }
    bool Tcp() const { return kind_ == Kind::Tcp; }
    bool Ascii() const { return kind_ == Kind::Ascii; }
    const char* Name() const;

    // CRC-16 of the serial line standard (0xFFFF, reflected 0xA001): the
    // library's, so that hand-built frames check as its own do.
    static uint16_t Crc16(const uint8_t* bytes, std::size_t count) { return tarquel::Checksum::Crc16(bytes, count); }
    // LRC over hex text: pairs of hex characters decoded (0-9, A-F, a-f; any
    // other character counts as 0; a last single character is a pair with a
    // second character 0), summed modulo 256, two's complement.
    static uint8_t Lrc(const uint8_t* hexText, std::size_t count);

    // The request from node, function and body (bytes): Rtu and Tcp: the
    // bytes and their CRC, low byte first; Ascii: ":", the bytes as upper-case
    // hex pairs, the LRC as two hex digits, CR LF. Returns the length written
    // to out, or 0 when it would not fit in room.
    int BuildRequest(const uint8_t* bytes, int count, uint8_t* out, int room) const;
    // The reply expected: as BuildRequest, without a CRC on Tcp.
    int BuildExpected(const uint8_t* bytes, int count, uint8_t* out, int room) const;

    // The bad-checksum alteration of a built request: Rtu: the last byte
    // (high CRC byte) + 1; Ascii: the second LRC character + 1; Tcp: none
    // (the CRC never reaches the wire there). Returns whether it altered.
    bool CorruptCheck(uint8_t* frame, int length) const;

    // Whether the check value of a received frame is right: Rtu and Tcp: the
    // CRC over all bytes before the last two; Ascii: ':' first, CR LF last and
    // the LRC of the hex text between.
    bool CheckOk(const uint8_t* frame, int length) const;

    // The part of a reply the library delivered that is compared with the
    // expected reply: on Tcp the appended CRC is checked and dropped (a reply
    // whose CRC is wrong keeps it and so cannot match); the frame as it is
    // otherwise. Returns the length to compare.
    int ReplyBody(const uint8_t* frame, int length) const;

private:
    Kind kind_;
};
