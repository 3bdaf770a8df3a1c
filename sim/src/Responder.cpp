/*
 * Answers one request PDU and bends the answer as the drawn faults say. The two exception faults
 * reply at once and never reach the handler. Otherwise the handler runs, for reads possibly on an
 * altered copy of the request, and the finished reply is then changed in place. Faults of the
 * frame around the PDU are not applied here.
 */
#include "Responder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "FaultPlan.h"
#include "PduHandler.h"

namespace kvsim {
namespace {

std::uint16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
// Wraps within 16 bits: 0 plus -1 gives 0xFFFF.
void Add16(std::uint8_t* p, std::int64_t delta)
{
    Put16(p, static_cast<std::uint16_t>(Get16(p) + delta));
}

bool IsRead(std::uint8_t function)
{
    return (function >= 1 && function <= 4) || function == 23;
}
bool IsWrite(std::uint8_t function)
{
    return function == 5 || function == 6 || function == 15 || function == 16 || function == 22;
}

} // namespace

std::size_t Responder::Respond(const std::uint8_t* request, std::size_t size, const Faults& faults, std::uint8_t* reply)
{
    // An empty request counts as function 0, so an exception fault answers it with 0x80.
    const std::uint8_t function = size ? request[0] : 0;
    if (faults.Has(FaultKind::BadException)) {
        reply[0] = static_cast<std::uint8_t>(function | 0x80);
        return 1;
    }
    if (faults.Has(FaultKind::Exception)) {
        reply[0] = static_cast<std::uint8_t>(function | 0x80);
        reply[1] = static_cast<std::uint8_t>(faults.Value(FaultKind::Exception));
        return 2;
    }
    // A write runs with the values the master sent; only its echo is bent afterwards, so the
    // tables hold what was asked.
    std::size_t length = HandleShifted(request, size, faults, reply);
    // Exception replies carry no echo or byte count, so both bending steps leave them alone.
    const bool exception = reply[0] & 0x80;
    if (!exception && IsWrite(function))
        BendEcho(function, faults, reply, length);
    if (!exception && IsRead(function))
        length = BendByteCount(faults, reply, length);
    // Comes last, as it may change the function code. A negative value means one more than the
    // code in the reply: 3 becomes 4, and an exception's 0x83 becomes 0x84.
    if (faults.Has(FaultKind::Function)) {
        const int value = faults.Value(FaultKind::Function);
        reply[0] = static_cast<std::uint8_t>(value >= 0 ? value : reply[0] + 1);
    }
    return length;
}

// Reads answer for a shifted address or a larger quantity: the request is
// bent before it runs, so the reply is self-consistent but not what was asked.
std::size_t Responder::HandleShifted(const std::uint8_t* request, std::size_t size, const Faults& faults,
                                     std::uint8_t* reply)
{
    const bool shift = faults.Has(FaultKind::Address) || faults.Has(FaultKind::Quantity);
    // Address and quantity sit in bytes 1 to 4, so a shorter request goes to the handler
    // unchanged.
    if (!shift || size < 5 || !IsRead(request[0]))
        return handler_.Handle(request, size, reply);
    std::array<std::uint8_t, PduHandler::kMaxPdu> copy{};
    std::memcpy(copy.data(), request, std::min(size, copy.size()));
    if (faults.Has(FaultKind::Address))
        Add16(copy.data() + 1, faults.Value(FaultKind::Address));
    if (faults.Has(FaultKind::Quantity)) {
        const bool bits = request[0] == 1 || request[0] == 2;
        // Bit reads move by whole bytes so that the reply changes length: 10 coils with value 1
        // become 18, which is 3 data bytes instead of 2.
        Add16(copy.data() + 3, std::int64_t{faults.Value(FaultKind::Quantity)} * (bits ? 8 : 1));
    }
    return handler_.Handle(copy.data(), std::min(size, copy.size()), reply);
}

void Responder::BendEcho(std::uint8_t function, const Faults& faults, std::uint8_t* reply, std::size_t size)
{
    if (size < 5)
        return;
    if (faults.Has(FaultKind::Address))
        Add16(reply + 1, faults.Value(FaultKind::Address));
    // Functions 5 and 6 carry a value in these bytes, not a quantity.
    if (faults.Has(FaultKind::Quantity) && (function == 15 || function == 16)) {
        Add16(reply + 3, faults.Value(FaultKind::Quantity));
    }
    if (!faults.Has(FaultKind::EchoValue))
        return;
    const int delta = faults.Value(FaultKind::EchoValue);
    // A coil echo has just two valid values, so it is flipped and delta is ignored.
    if (function == 5)
        Put16(reply + 3, Get16(reply + 3) == 0xFF00 ? 0x0000 : 0xFF00);
    else if (function == 22 && size >= 7)
        Add16(reply + 5, delta);
    else
        Add16(reply + size - 2, delta);
}

std::size_t Responder::BendByteCount(const Faults& faults, std::uint8_t* reply, std::size_t size)
{
    if (size < 2)
        return size;
    if (faults.Has(FaultKind::ByteCount))
        reply[1] = static_cast<std::uint8_t>(reply[1] + faults.Value(FaultKind::ByteCount));
    if (!faults.Has(FaultKind::ByteCountBig))
        return size;
    // At most 250 keeps the reply within 252 bytes, below kMaxPdu. For a 6-byte reply, value 130
    // gives 132 bytes, the last 126 of them zero; a count below the real one cuts the reply short.
    // It also replaces what ByteCount set.
    const auto count = static_cast<std::size_t>(std::clamp(faults.Value(FaultKind::ByteCountBig), 0, 250));
    if (count + 2 > size)
        std::memset(reply + size, 0, count + 2 - size);
    reply[1] = static_cast<std::uint8_t>(count);
    return count + 2;
}

} // namespace kvsim
