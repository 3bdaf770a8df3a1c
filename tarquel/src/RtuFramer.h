#pragma once
#include "Framer.h"

namespace tarquel {

class RtuFramer : public Framer
{
public:
    size_t Encode(uint8_t unit, uint16_t tid, const uint8_t* pdu, size_t len, uint8_t* out) const override;
    // Skips noise until a frame of the expected unit (and a known function) with a good CRC.
    FrameResult Decode(const uint8_t* in, size_t len, const Expectation& expect, uint8_t* pdu) const override;
    bool Peek(const uint8_t* frame, size_t len, uint8_t& unit, uint8_t& function) const override;

private:
    static bool CrcOk(const uint8_t* frame, size_t total);
};

} // namespace tarquel
