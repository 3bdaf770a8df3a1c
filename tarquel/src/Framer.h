#pragma once
#include <cstddef>
#include <cstdint>

namespace tarquel {

struct ExchangePlan;

// What the master waits for: the unit and function it asked, the
// transaction id of its request, and the plan that knows odd reply lengths.
struct Expectation
{
    uint8_t unit = 0;
    uint8_t function = 0;
    uint16_t tid = 0;
    const ExchangePlan* plan = nullptr;
};

struct FrameResult
{
    enum Kind
    {
        NeedMore,
        Frame,
        Drop,
        Error
    };
    Kind kind = NeedMore;
    size_t consumed = 0; // bytes of the input this result covers
    size_t skipped = 0;  // for Frame: bytes before the frame itself
    int error = 0;       // for Error: result code
    uint8_t unit = 0;
    uint16_t tid = 0;
    size_t pduLen = 0;
};

// Wraps PDUs into a line or socket frame and finds reply frames in received bytes.
class Framer
{
public:
    virtual ~Framer() = default;
    // out must hold at least 520 bytes.
    virtual size_t Encode(uint8_t unit, uint16_t tid, const uint8_t* pdu, size_t len, uint8_t* out) const = 0;
    // pdu must hold kMaxPdu bytes. Decode never reads past in[len - 1].
    virtual FrameResult Decode(const uint8_t* in, size_t len, const Expectation& expect, uint8_t* pdu) const = 0;
    // Unit and function of a frame the program built itself; false when it is no frame.
    virtual bool Peek(const uint8_t* frame, size_t len, uint8_t& unit, uint8_t& function) const = 0;
};

} // namespace tarquel
