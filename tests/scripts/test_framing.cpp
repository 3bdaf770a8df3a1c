/*
 * Pins down how a connection's settings choose a framing and what that framing does to the bytes
 * of a request and its reply. Framing::For turns settings into a kind; a Framing of that kind then
 * builds the request and the expected reply, spoils a checksum on request, and checks and trims
 * what was received. TCP is the odd one out: its built request ends in a CRC while its expected
 * reply does not. The tests share no state, so their order does not matter.
 */
#include "link/ConnectionSettings.h"
#include "scripts/Framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The flags are plain ints in a fixed order, so swapping two arguments still compiles. The table
// below relies on mode 0 and 2 meaning ASCII, and 1 and 3 meaning RTU.
ConnectionSettings Link(int tcp, int secure, int telnet, int modem, int mode)
{
    ConnectionSettings s;
    s.isTcp = tcp;
    s.isSecure = secure;
    s.isTelnet = telnet;
    s.isModem = modem;
    s.mode = mode;
    return s;
}

TEST(Framing, OneRuleForEveryKindOfConnection)
{
    using K = Framing::Kind;
    struct Case
    {
        const char* what;
        ConnectionSettings settings;
        K kind;
    };
    // TCP or TLS decides before the mode is looked at, so even modes 0 and 2 give Tcp there.
    // Without those flags only the mode counts: modem and TelNet rows give the same kind as serial
    // ones.
    const Case cases[] = {
        {"serial RTU", Link(0, 0, 0, 0, 1), K::Rtu},
        {"serial ASCII", Link(0, 0, 0, 0, 0), K::Ascii},
        {"serial DANIEL ASCII", Link(0, 0, 0, 0, 2), K::Ascii},
        {"serial DANIEL RTU", Link(0, 0, 0, 0, 3), K::Rtu},
        {"modem ASCII", Link(0, 0, 0, 1, 0), K::Ascii},
        {"modem DANIEL RTU", Link(0, 0, 0, 1, 3), K::Rtu},
        {"TelNet ASCII", Link(0, 0, 1, 0, 0), K::Ascii},
        {"TelNet DANIEL ASCII", Link(0, 0, 1, 0, 2), K::Ascii},
        {"TelNet RTU", Link(0, 0, 1, 0, 1), K::Rtu},
        {"modbus/TCP", Link(1, 0, 0, 0, 1), K::Tcp},
        {"modbus/TCP over IPv6 left in mode 0", Link(1, 0, 0, 0, 0), K::Tcp},
        {"TLS", Link(0, 1, 0, 0, 1), K::Tcp},
        {"TLS in mode 2", Link(0, 1, 0, 0, 2), K::Tcp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Framing::For(&c.settings).kind(), c.kind);
    }
    // Null settings are legal and fall back to RTU.
    EXPECT_EQ(Framing::For(nullptr).kind(), K::Rtu);
}

TEST(Framing, ChecksumsOfTheSerialLineStandard)
{
    const Bytes read{0x01, 0x03, 0x00, 0x00, 0x00, 0x02};
    // The CRC is compared as a number; on the wire its low byte goes first, so 0x0BC4 is sent as
    // C4 0B.
    EXPECT_EQ(Framing::Crc16(read.data(), read.size()), 0x0BC4);
    // With no bytes the CRC stays at its start value, and a null pointer is accepted for length 0.
    EXPECT_EQ(Framing::Crc16(nullptr, 0), 0xFFFF);
    struct Lrc
    {
        const char* text;
        uint8_t lrc;
    };
    // The LRC is the two's complement of the sum of the decoded byte pairs: 01 + 03 + 02 = 06
    // gives FA. In "01030" the last pair reads as 00, so the sum is 04 and the result FC.
    const Lrc lrcs[] = {
        {"010300000002", 0xFA}, {"0103000000", 0xFC}, {"", 0x00},
        {"ff", 0x01},           {"FF", 0x01},         {"0G", 0x00}, // a non-hex character counts as 0
        {"01030", 0xFC},                                            // a single last character: its pair ends in 0
        {"010", 0xFF},
    };
    for (const Lrc& l : lrcs) {
        SCOPED_TRACE(l.text);
        const Bytes text = Of(l.text);
        EXPECT_EQ(Framing::Lrc(text.data(), text.size()), l.lrc);
    }
}

struct Built
{
    Framing::Kind kind;
    Bytes bytes;
    Bytes request;
    Bytes expected;
};

TEST(Framing, RequestsAndExpectedRepliesInEachFraming)
{
    using K = Framing::Kind;
    const Bytes read{0x01, 0x03, 0x00, 0x00, 0x00, 0x02};
    const Bytes rtu{0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
    // For FF AB the sum is 1AA; only the low byte AA counts, and its negation is 56. An empty RTU
    // body still yields a frame, made of the CRC start value alone.
    const Built cases[] = {
        {K::Rtu, read, rtu, rtu},
        {K::Tcp, read, rtu, read},
        {K::Ascii, read, Of(":010300000002FA\r\n"), Of(":010300000002FA\r\n")},
        {K::Ascii, {0xFF, 0xAB}, Of(":FFAB56\r\n"), Of(":FFAB56\r\n")},
        {K::Rtu, {}, {0xFF, 0xFF}, {0xFF, 0xFF}},
    };
    for (const Built& b : cases) {
        const Framing f(b.kind);
        SCOPED_TRACE(f.Name());
        uint8_t out[Framing::kFrameRoom];
        int n = f.BuildRequest(b.bytes.data(), int(b.bytes.size()), out, sizeof out);
        EXPECT_EQ(Bytes(out, out + n), b.request);
        // The check is waived for TCP and for the empty body, so this line proves nothing about
        // those rows.
        EXPECT_TRUE(f.CheckOk(out, n) || b.kind == K::Tcp || b.bytes.empty());
        n = f.BuildExpected(b.bytes.data(), int(b.bytes.size()), out, sizeof out);
        EXPECT_EQ(Bytes(out, out + n), b.expected);
    }
}

TEST(Framing, AFrameThatDoesNotFitIsNotBuilt)
{
    // The limits are exact. RTU needs 254 + 2 = 256 bytes, a TCP reply just 254, and ASCII 1 + 2 *
    // 254 + 2 + 2 = 513 for colon, hex digits, LRC and line end. One byte less returns 0.
    const Bytes body(254, 0x11);
    uint8_t out[600];
    EXPECT_EQ(Framing(Framing::Kind::Rtu).BuildRequest(body.data(), 254, out, 256), 256);
    EXPECT_EQ(Framing(Framing::Kind::Rtu).BuildRequest(body.data(), 254, out, 255), 0);
    EXPECT_EQ(Framing(Framing::Kind::Tcp).BuildExpected(body.data(), 254, out, 254), 254);
    EXPECT_EQ(Framing(Framing::Kind::Tcp).BuildExpected(body.data(), 254, out, 253), 0);
    EXPECT_EQ(Framing(Framing::Kind::Ascii).BuildRequest(body.data(), 254, out, 513), 513);
    EXPECT_EQ(Framing(Framing::Kind::Ascii).BuildRequest(body.data(), 254, out, 512), 0);
}

TEST(Framing, BadChecksumAlteration)
{
    struct Case
    {
        Framing::Kind kind;
        Bytes frame;
        Bytes sent;
        bool altered;
    };
    using K = Framing::Kind;
    // The last checksum byte or character goes up by one, 0B to 0C or 'A' to 'B'. TCP frames and
    // an ASCII frame without an LRC stay untouched and return false.
    const Case cases[] = {
        {K::Rtu,
         {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B},
         {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0C},
         true},
        {K::Rtu, {0x01, 0xFF}, {0x01, 0x00}, true}, // wraps modulo 256
        {K::Tcp, {0x01, 0x03, 0xC4, 0x0B}, {0x01, 0x03, 0xC4, 0x0B}, false},
        {K::Ascii, Of(":010300000002FA\r\n"), Of(":010300000002FB\r\n"), true},
        {K::Ascii, Of(":\r\n"), Of(":\r\n"), false},
    };
    for (const Case& c : cases) {
        const Framing f(c.kind);
        SCOPED_TRACE(f.Name());
        Bytes frame = c.frame;
        EXPECT_EQ(f.CorruptCheck(frame.data(), int(frame.size())), c.altered);
        EXPECT_EQ(frame, c.sent);
        if (c.altered) {
            EXPECT_FALSE(f.CheckOk(frame.data(), int(frame.size())));
        }
    }
}

TEST(Framing, CheckingReceivedFrames)
{
    struct Case
    {
        Framing::Kind kind;
        Bytes frame;
        bool ok;
        int body; // what ReplyBody leaves to compare
    };
    using K = Framing::Kind;
    const Bytes reply{0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02};
    const uint16_t crc = Framing::Crc16(reply.data(), reply.size());
    Bytes withCrc = reply;
    withCrc.push_back(uint8_t(crc));
    withCrc.push_back(uint8_t(crc >> 8));
    Bytes wrongCrc = withCrc;
    // Flips one bit in the CRC's high byte, so the length stays 9 and only the checksum is wrong.
    wrongCrc.back() ^= 1;
    // ReplyBody drops bytes only for TCP with a matching CRC, 9 to 7; a wrong CRC is left in place
    // and makes the comparison fail. ASCII needs both the colon and CR LF, and accepts lower-case
    // hex. ":00" passes because the LRC of no data is 00.
    const Case cases[] = {
        {K::Rtu, withCrc, true, 9},
        {K::Rtu, wrongCrc, false, 9},
        {K::Rtu, {0x01, 0x02}, false, 2},
        {K::Rtu, {}, false, 0},
        {K::Tcp, withCrc, true, 7}, // the CRC the library appended goes
        {K::Tcp, wrongCrc, false, 9},
        {K::Tcp, {}, false, 0},
        {K::Ascii, Of(":010300000002FA\r\n"), true, 17},
        {K::Ascii, Of(":010300000002fa\r\n"), true, 17},
        {K::Ascii, Of(":010300000002FB\r\n"), false, 17},
        {K::Ascii, Of(":010300000002FA\n"), false, 16},
        {K::Ascii, Of("010300000002FA\r\n"), false, 16},
        {K::Ascii, Of(":0103000000024G\r\n"), false, 17},
        {K::Ascii, Of(":00\r\n"), true, 5},
    };
    for (const Case& c : cases) {
        const Framing f(c.kind);
        SCOPED_TRACE(std::string(f.Name()) + " " + std::to_string(c.frame.size()));
        EXPECT_EQ(f.CheckOk(c.frame.data(), int(c.frame.size())), c.ok);
        EXPECT_EQ(f.ReplyBody(c.frame.data(), int(c.frame.size())), c.body);
    }
}

} // namespace
