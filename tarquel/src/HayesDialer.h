#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarquel {

// The AT dialogue with a Hayes modem: reset, dial, and reading its answers.
class HayesDialer
{
public:
    enum class Outcome
    {
        None,
        Send,
        Connected,
        Failed,
        CarrierLost
    };
    void Start(const std::string& number);
    // Text to send now (after Start or an Outcome::Send).
    const std::string& Command() const { return command_; }
    // Characters from the modem; returns what the caller must do.
    Outcome Feed(const uint8_t* data, size_t len);
    // After connect: scans line data for the modem's own "NO CARRIER".
    Outcome WatchConnected(const uint8_t* data, size_t len);
    void SetState(const char* text) { state_ = text; }
    const std::string& State() const { return state_; }

private:
    Outcome OnLine(const std::string& line);
    enum class Phase
    {
        Reset,
        Dial,
        Connected,
        Done
    };
    Phase phase_ = Phase::Done;
    std::string number_;
    std::string command_;
    std::string line_;
    std::string watch_;
    std::string state_ = "Idle";
};

} // namespace tarquel
