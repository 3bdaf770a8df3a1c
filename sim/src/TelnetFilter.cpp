/*
 * Removes Telnet commands from received bytes and doubles IAC bytes in outgoing ones, both in the
 * caller's buffer. Filter keeps its state between calls, so a command split over two reads is
 * still recognised, and it collects refusals for the caller to send.
 */
#include "TelnetFilter.h"

namespace kvsim {
namespace {

constexpr std::uint8_t kSe = 240;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kDont = 254;

// Answers DO with WONT and WILL with DONT. WONT and DONT get no reply, which prevents endless
// negotiation. An answer that does not fit is dropped whole.
void Refuse(std::uint8_t command, std::uint8_t option, TelnetFilter::Answer& answer)
{
    if (command != kDo && command != kWill)
        return;
    if (answer.size + 3 > sizeof answer.bytes)
        return;
    answer.bytes[answer.size++] = TelnetFilter::kIac;
    answer.bytes[answer.size++] = command == kDo ? kWont : kDont;
    answer.bytes[answer.size++] = option;
}

} // namespace

std::size_t TelnetFilter::Filter(std::uint8_t* data, std::size_t size, Answer& answer)
{
    // Never exceeds i, so writing in place cannot overtake reading.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        switch (state_) {
        case State::Data:
            if (b == kIac)
                state_ = State::Iac;
            else
                data[kept++] = b;
            break;
        case State::Iac:
            if (b == kIac) {
                data[kept++] = kIac;
                state_ = State::Data;
            } else if (b >= kWill) {
                command_ = b;
                state_ = State::Option;
            } else {
                state_ = b == kSb ? State::Sub : State::Data; // NOP, GA, ... carry nothing
            }
            break;
        case State::Option:
            Refuse(command_, b, answer);
            state_ = State::Data;
            break;
        case State::Sub:
            if (b == kIac)
                state_ = State::SubIac;
            break;
        case State::SubIac: state_ = b == kSe ? State::Data : State::Sub; break;
        }
    }
    return kept;
}

std::size_t TelnetFilter::Escape(std::uint8_t* data, std::size_t size, std::size_t capacity)
{
    std::size_t extra = 0;
    for (std::size_t i = 0; i < size; ++i)
        extra += data[i] == kIac;
    if (extra == 0)
        return size;
    std::size_t total = size + extra;
    if (total > capacity)
        return size; // cannot happen with our frame sizes; send unescaped rather than overrun
    std::size_t to = total;
    // Runs backwards so that no byte is overwritten before it is moved: 1 IAC 2 grows from three
    // bytes to 1 IAC IAC 2, with the 2 moved first.
    for (std::size_t from = size; from-- > 0;) {
        data[--to] = data[from];
        if (data[from] == kIac)
            data[--to] = kIac;
    }
    return total;
}

} // namespace kvsim
