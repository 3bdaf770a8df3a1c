// A modem line's call: the dial string out, the modem's answers read until
// it connects or gives up.
#include "Link.h"

#include <asio/error.hpp>

#include "Library.h"

namespace tarquel {

namespace {
constexpr auto kDialTimeout = std::chrono::seconds(60);
} // namespace

void Link::StartDial(const std::string& number)
{
    if (closed_)
        return;
    state_ = State::Dialing;
    dialer_.Start(number);
    Library::Instance().SetCallState(dialer_.State());
    responseBy_ = Clock::now() + kDialTimeout;
    Schedule();
    transport_->StartRead(readBuf_, sizeof readBuf_);
    ModemWrite(dialer_.Command());
}

void Link::ModemWrite(const std::string& text)
{
    if (writing_)
        return; // the modem still takes the previous command; it answers both
    modemOut_ = text;
    writing_ = true;
    transport_->StartWrite(reinterpret_cast<const uint8_t*>(modemOut_.data()), modemOut_.size());
}

void Link::DialRead(size_t n)
{
    switch (dialer_.Feed(readBuf_, n)) {
    case HayesDialer::Outcome::Send: ModemWrite(dialer_.Command()); break;
    case HayesDialer::Outcome::Connected:
        Library::Instance().SetCallState(dialer_.State());
        responseBy_ = kNever;
        {
            std::lock_guard lock(mutex_);
            up_ = true;
        }
        state_ = State::Idle;
        Notify(TQ_EVENT_CALL_CONNECTED);
        break;
    case HayesDialer::Outcome::Failed:
        Library::Instance().SetCallState(dialer_.State());
        LinkLost();
        break;
    default: break;
    }
}

} // namespace tarquel
