#pragma once
#include <cstddef>
#include <cstdint>

namespace kvsim {

class PduHandler;
struct Faults;

// Turns a request PDU into the reply PDU that goes on the wire: the correct
// reply from the handler, bent by the PDU-level faults of this request
// (another address, quantity, function, value, exception, byte count).
class Responder
{
public:
    // Room for the largest reply, including a padded oversized byte count.
    static constexpr std::size_t kReplyCapacity = 260;

    explicit Responder(PduHandler& handler) : handler_(handler) {}

    std::size_t Respond(const std::uint8_t* request, std::size_t size, const Faults& faults, std::uint8_t* reply);

private:
    std::size_t HandleShifted(const std::uint8_t* request, std::size_t size, const Faults& faults, std::uint8_t* reply);
    static void BendEcho(std::uint8_t function, const Faults& faults, std::uint8_t* reply, std::size_t size);
    static std::size_t BendByteCount(const Faults& faults, std::uint8_t* reply, std::size_t size);

    PduHandler& handler_;
};

} // namespace kvsim
