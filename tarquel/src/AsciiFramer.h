#pragma once
#include "Framer.h"

namespace tarquel {

class AsciiFramer : public Framer
{
public:
    size_t Encode(uint8_t unit, uint16_t tid, const uint8_t* pdu, size_t len, uint8_t* out) const override;
    // A frame runs from ':' to CR LF; a ':' inside it starts it again.
    FrameResult Decode(const uint8_t* in, size_t len, const Expectation& expect, uint8_t* pdu) const override;
    bool Peek(const uint8_t* frame, size_t len, uint8_t& unit, uint8_t& function) const override;

    // Hex pairs to bytes; false on an odd count or a character that is not hex.
    static bool FromHex(const uint8_t* text, size_t chars, uint8_t* out);

private:
    static FrameResult Judge(const uint8_t* body, size_t chars, const Expectation& expect, uint8_t* pdu);
};

} // namespace tarquel
