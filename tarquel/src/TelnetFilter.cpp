/*
 * Separates Telnet commands from data in a byte stream and doubles 0xFF in outgoing data. Filter
 * is a state machine that takes one byte at a time, emitting data and refusals into separate
 * buffers. Its state lives in the object, so a command may begin in one call and end in the next.
 */
#include "TelnetFilter.h"

namespace tarquel {

namespace {
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
}

// Bytes 01 FF 02 become 01 FF FF 02, and the result is 4.
size_t TelnetFilter::Escape(const uint8_t* in, size_t len, uint8_t* out)
{
    size_t n = 0;
    for (size_t i = 0; i < len; ++i) {
        out[n++] = in[i];
        if (in[i] == kIac)
            out[n++] = kIac;
    }
    return n;
}

void TelnetFilter::Filter(const uint8_t* in, size_t len, uint8_t* data, size_t& dataLen, uint8_t* answer,
                          size_t& answerLen)
{
    dataLen = 0;
    answerLen = 0;
    for (size_t i = 0; i < len; ++i) {
        const uint8_t c = in[i];
        switch (state_) {
        case State::Data:
            if (c == kIac)
                state_ = State::Iac;
            else
                data[dataLen++] = c;
            break;
        case State::Iac:
            if (c == kIac) {
                data[dataLen++] = c;
                state_ = State::Data;
            } else if (c >= kWill && c <= kDont) {
                // Held until the option byte arrives, perhaps in the next call.
                command_ = c;
                state_ = State::Option;
            } else {
                state_ = c == kSb ? State::Sub : State::Data;
                subLen_ = 0;
            }
            break;
        case State::Option:
            // Refuse what is offered or asked; a refusal of ours needs no answer.
            if (command_ == kDo || command_ == kWill) {
                answer[answerLen++] = kIac;
                // DO is answered with WONT and WILL with DONT, each followed by the same option
                // byte.
                answer[answerLen++] = command_ == kDo ? kWont : kDont;
                answer[answerLen++] = c;
            }
            state_ = State::Data;
            break;
        case State::Sub:
        case State::SubIac:
            // The count includes IAC bytes inside the subnegotiation: 64 bytes are swallowed, and
            // the 65th ends the wait.
            if (++subLen_ > kMaxSub) {
                // Too long for any option we could be sent: abandon it; this
                // byte and the ones after it are data again.
                state_ = State::Data;
                if (c == kIac)
                    state_ = State::Iac;
                else
                    data[dataLen++] = c;
            } else if (state_ == State::SubIac) {
                // IAC followed by anything but SE, such as a doubled 0xFF, stays inside the
                // subnegotiation.
                state_ = c == kSe ? State::Data : State::Sub;
            } else if (c == kIac) {
                state_ = State::SubIac;
            }
            break;
        }
    }
}

} // namespace tarquel
