/*
 * Drives a modem from reset through dialing to a connection, without doing any I/O itself. Start
 * prepares the reset command, Feed gathers the answers into lines and OnLine moves the phase on;
 * the caller sends Command after Start and after each Send outcome. Once connected, WatchConnected
 * takes over from Feed.
 */
#include "HayesDialer.h"

namespace tarquel {

namespace {
struct Answer
{
    const char* text;
    const char* state;
};
constexpr Answer kFailures[] = {{"BUSY", "Busy"},
                                {"NO CARRIER", "No Carrier"},
                                {"NO DIALTONE", "No Dialtone"},
                                {"NO DIAL TONE", "No Dialtone"},
                                {"NO ANSWER", "No Answer"},
                                {"ERROR", "Modem Error"}};
} // namespace

void HayesDialer::Start(const std::string& number)
{
    number_ = number;
    phase_ = Phase::Reset;
    line_.clear();
    watch_.clear();
    command_ = "ATZ\r";
    state_ = "Dialing";
}

HayesDialer::Outcome HayesDialer::Feed(const uint8_t* data, size_t len)
{
    for (size_t i = 0; i < len; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c != '\r' && c != '\n') {
            // Characters beyond 128 are ignored, so noise without a line end cannot grow the
            // buffer.
            if (line_.size() < 128)
                line_ += c;
            continue;
        }
        if (line_.empty())
            continue;
        const Outcome o = OnLine(line_);
        line_.clear();
        // The rest of this read is not examined once a line has decided something.
        if (o != Outcome::None)
            return o;
    }
    return Outcome::None;
}

HayesDialer::Outcome HayesDialer::OnLine(const std::string& line)
{
    if (phase_ == Phase::Reset && line == "OK") {
        phase_ = Phase::Dial;
        command_ = "ATDT" + number_ + "\r";
        return Outcome::Send;
    }
    // Only the start is compared, since modems may append a speed, as in CONNECT 9600.
    if (phase_ == Phase::Dial && line.rfind("CONNECT", 0) == 0) {
        phase_ = Phase::Connected;
        state_ = "Connected";
        return Outcome::Connected;
    }
    // Checked in every phase, so an ERROR in answer to the reset also ends the call.
    for (const Answer& a : kFailures) {
        if (line == a.text) {
            phase_ = Phase::Done;
            state_ = a.state;
            return Outcome::Failed;
        }
    }
    return Outcome::None; // echo of our command, RING, and the like
}

HayesDialer::Outcome HayesDialer::WatchConnected(const uint8_t* data, size_t len)
{
    // The modem's result line, on a line of its own (<CR><LF>NO CARRIER<CR><LF>):
    // the same letters inside a reply's data are data.
    static const std::string kLost = "NO CARRIER";
    const auto isEnd = [](char c) { return c == '\r' || c == '\n'; };
    watch_.append(reinterpret_cast<const char*>(data), len);
    for (size_t at = watch_.find(kLost); at != std::string::npos; at = watch_.find(kLost, at + 1)) {
        const size_t after = at + kLost.size();
        // A match at the very end of the buffer is not decided yet; it stays in watch_ until the
        // next read shows what follows.
        if (at == 0 || !isEnd(watch_[at - 1]) || after >= watch_.size() || !isEnd(watch_[after]))
            continue;
        state_ = "No Carrier";
        phase_ = Phase::Done;
        watch_.clear();
        return Outcome::CarrierLost;
    }
    // Keep enough for a result line split over two reads.
    const size_t keep = kLost.size() + 1;
    // Eleven characters hold one line end plus the ten letters, so a closing CR arriving in the
    // next read still completes the match.
    if (watch_.size() > keep)
        watch_.erase(0, watch_.size() - keep);
    return Outcome::None;
}

} // namespace tarquel
