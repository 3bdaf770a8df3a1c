#pragma once
#include <cstddef>
#include <cstdint>

namespace kvsim {

enum class Framing : std::uint8_t
{
    Mbap,
    Rtu,
    Ascii
};

// What a framer found at the head of the receive buffer.
struct ScanOutcome
{
    enum Kind : std::uint8_t
    {
        NeedMore, // wait for more bytes
        Request,  // a whole request; unit, tid and pdu are set
        Skip,     // drop `consumed` bytes (noise, bad checksum, foreign frame)
        Broken    // the stream cannot be resynchronised (bad MBAP length): close it
    };
    Kind kind = NeedMore;
    std::size_t consumed = 0;
    std::uint8_t unit = 0;
    std::uint16_t tid = 0;
    const std::uint8_t* pdu = nullptr;
    std::size_t pduSize = 0;
};

} // namespace kvsim
