#pragma once
#include <cstddef>
#include <cstdint>

namespace tarquel {

// The TelNet layer of a terminal server: data bytes pass, 0xFF is doubled,
// every option the server offers or asks for is refused, subnegotiations vanish.
// A subnegotiation that runs past kMaxSub bytes without IAC SE is taken for
// data that only looked like one: the filter gives up on it and passes the
// following bytes again, so a stray IAC SB cannot silence the link.
class TelnetFilter
{
public:
    // out needs 2 * len bytes.
    static size_t Escape(const uint8_t* in, size_t len, uint8_t* out);
    // Data bytes go to data (len bytes room); refusals to answer (3 * len room).
    // State carries over between calls, so a command split across reads works.
    void Filter(const uint8_t* in, size_t len, uint8_t* data, size_t& dataLen, uint8_t* answer, size_t& answerLen);
    void Reset()
    {
        state_ = State::Data;
        subLen_ = 0;
    }
    static constexpr size_t kMaxSub = 64;

private:
    enum class State
    {
        Data,
        Iac,
        Option,
        Sub,
        SubIac
    };
    State state_ = State::Data;
    uint8_t command_ = 0;
    size_t subLen_ = 0; // bytes of the current subnegotiation so far
};

} // namespace tarquel
