#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// SIGINT and SIGTERM while a command-line run goes on: the handler only
// writes a byte to a pipe (all a signal handler may safely do), and the event
// loop then calls the stop function. The old handlers come back at the end.
class StopSignals
{
public:
    explicit StopSignals(std::function<void()> stop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    std::function<void()> stop_;
    std::unique_ptr<QSocketNotifier> notice_;
    bool armed_ = false;
};
