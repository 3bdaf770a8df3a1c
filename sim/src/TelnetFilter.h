#pragma once
#include <cstddef>
#include <cstdint>

namespace kvsim {

// Telnet on a terminal-server link: strips commands from the received bytes
// (IAC IAC stands for a 0xFF data byte), refuses every option (DO -> WONT,
// WILL -> DONT) and escapes 0xFF in what we send. The state survives reads,
// so a command split over two reads is still recognised.
class TelnetFilter
{
public:
    static constexpr std::uint8_t kIac = 0xFF;

    struct Answer
    {
        std::uint8_t bytes[96];
        std::size_t size = 0;
    };

    // Filters data in place; returns the number of data bytes left.
    // Negotiation answers are appended to answer (dropped when it is full).
    std::size_t Filter(std::uint8_t* data, std::size_t size, Answer& answer);

    // Doubles each 0xFF in place; returns the new size (never beyond capacity).
    static std::size_t Escape(std::uint8_t* data, std::size_t size, std::size_t capacity);

private:
    enum class State : std::uint8_t
    {
        Data,
        Iac,
        Option,
        Sub,
        SubIac
    };
    State state_ = State::Data;
    std::uint8_t command_ = 0;
};

} // namespace kvsim
