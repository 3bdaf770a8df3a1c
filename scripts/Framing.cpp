/*
 * Builds, alters and checks frames in one of three layouts, chosen once from the connection and
 * then fixed in kind_. For picks the layout; BuildRequest and BuildExpected write a frame into the
 * caller's buffer, and CheckOk and ReplyBody judge what came back. Lrc serves both directions and
 * works on hex text, not on raw bytes, so the ASCII frame has to be written before its check value
 * can be computed.
 */
#include "scripts/Framing.h"

#include "link/ConnectionSettings.h"
#include "link/ProtocolMode.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int HexValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Not a hex character. The caller cannot tell this from a real '0', so CheckOk tests the LRC
    // characters itself.
    return 0;
}

} // namespace

Framing Framing::For(const ConnectionSettings* c)
{
    if (!c)
        return Framing(Kind::Rtu);
    if (c->isTcp || c->isSecure)
        return Framing(Kind::Tcp);
    return Framing(IsAsciiMode(c->mode) ? Kind::Ascii : Kind::Rtu);
}

const char* Framing::Name() const
{
    switch (kind_) {
    case Kind::Rtu: return "binary with CRC-16";
    case Kind::Tcp: return "binary on modbus/TCP";
    case Kind::Ascii: return "ASCII with LRC";
    }
    return "";
}

uint8_t Framing::Lrc(const uint8_t* hexText, std::size_t count)
{
    uint8_t sum = 0;
    for (std::size_t i = 0; i < count; i += 2) {
        const int high = HexValue(hexText[i]);
        const int low = i + 1 < count ? HexValue(hexText[i + 1]) : 0;
        // The cast keeps the sum modulo 256. For the text "0103" the sum is 1 + 3 = 4 and the
        // value returned is 0xFC.
        sum = static_cast<uint8_t>(sum + high * 16 + low);
    }
    return static_cast<uint8_t>(-sum);
}

int Framing::BuildRequest(const uint8_t* bytes, int count, uint8_t* out, int room) const
{
    if (count < 0)
        return 0;
    if (kind_ == Kind::Ascii) {
        // Two characters for each byte, plus ':', two LRC digits, CR and LF: 6 bytes make 17
        // characters. The room is checked before the first write, so a refused frame leaves out
        // untouched.
        const int length = 2 * count + 5;
        if (length > room)
            return 0;
        out[0] = ':';
        for (int i = 0; i < count; ++i) {
            out[1 + 2 * i] = static_cast<uint8_t>(kHex[bytes[i] >> 4]);
            out[2 + 2 * i] = static_cast<uint8_t>(kHex[bytes[i] & 15]);
        }
        // Reads back the hex text just written, starting after the ':', which is not part of the
        // sum.
        const uint8_t lrc = Lrc(out + 1, static_cast<std::size_t>(2 * count));
        out[2 * count + 1] = static_cast<uint8_t>(kHex[lrc >> 4]);
        out[2 * count + 2] = static_cast<uint8_t>(kHex[lrc & 15]);
        out[2 * count + 3] = '\r';
        out[2 * count + 4] = '\n';
        return length;
    }
    if (count + 2 > room)
        return 0;
    for (int i = 0; i < count; ++i)
        out[i] = bytes[i];
    const uint16_t crc = Crc16(bytes, static_cast<std::size_t>(count));
    out[count] = static_cast<uint8_t>(crc & 0xFF);
    out[count + 1] = static_cast<uint8_t>(crc >> 8);
    return count + 2;
}

int Framing::BuildExpected(const uint8_t* bytes, int count, uint8_t* out, int room) const
{
    if (kind_ != Kind::Tcp)
        return BuildRequest(bytes, count, out, room);
    if (count < 0 || count > room)
        return 0;
    for (int i = 0; i < count; ++i)
        out[i] = bytes[i];
    return count;
}

bool Framing::CorruptCheck(uint8_t* frame, int length) const
{
    switch (kind_) {
    case Kind::Tcp: return false;
    case Kind::Rtu:
        if (length < 1)
            return false;
        // Adding 1 always changes the byte, as 0xFF wraps to 0x00, so the CRC can no longer match.
        frame[length - 1] = static_cast<uint8_t>(frame[length - 1] + 1);
        return true;
    case Kind::Ascii:
        // ':' ... L1 L2 CR LF: the second LRC character sits 3 from the end.
        if (length < 5)
            return false;
        // '9' becomes ':' and 'F' becomes 'G', neither of them a hex digit; CheckOk refuses both.
        frame[length - 3] = static_cast<uint8_t>(frame[length - 3] + 1);
        return true;
    }
    return false;
}

bool Framing::CheckOk(const uint8_t* frame, int length) const
{
    if (kind_ == Kind::Ascii) {
        if (length < 5 || frame[0] != ':' || frame[length - 2] != '\r' || frame[length - 1] != '\n')
            return false;
        const int hexChars = length - 5;
        const uint8_t lrc = Lrc(frame + 1, static_cast<std::size_t>(hexChars));
        // Without this test a stray character would count as 0 and could pass where the LRC digit
        // is 0.
        const auto isHex = [](uint8_t c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        };
        return isHex(frame[length - 4]) && isHex(frame[length - 3]) &&
               HexValue(frame[length - 4]) * 16 + HexValue(frame[length - 3]) == lrc;
    }
    // At least one byte has to stand before the two CRC bytes.
    if (length < 3)
        return false;
    const uint16_t crc = Crc16(frame, static_cast<std::size_t>(length - 2));
    return frame[length - 2] == (crc & 0xFF) && frame[length - 1] == (crc >> 8);
}

int Framing::ReplyBody(const uint8_t* frame, int length) const
{
    if (kind_ == Kind::Tcp && CheckOk(frame, length))
        return length - 2;
    return length;
}
