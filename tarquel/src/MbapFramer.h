#pragma once
#include "Framer.h"

namespace tarquel {

// Modbus/TCP: transaction id, protocol id 0, length, unit, then the PDU.
class MbapFramer : public Framer
{
public:
    size_t Encode(uint8_t unit, uint16_t tid, const uint8_t* pdu, size_t len, uint8_t* out) const override;
    // Frames of other transactions (late replies) and other protocols are dropped;
    // a length outside 2..260 cannot be resynchronised and drops everything buffered.
    FrameResult Decode(const uint8_t* in, size_t len, const Expectation& expect, uint8_t* pdu) const override;
    bool Peek(const uint8_t* frame, size_t len, uint8_t& unit, uint8_t& function) const override;
};

} // namespace tarquel
