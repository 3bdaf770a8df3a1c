#pragma once
#include <memory>
#include <string>
#include <vector>

namespace kvsim {

struct SimOptions;

// A whole slave simulator: every transport of the options on one I/O thread
// (the one that calls Run), the shared tables and fault rules, the demo timer
// and the control port.
class Simulator
{
public:
    explicit Simulator(const SimOptions& options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds and opens everything; returns an error text, empty on success.
    std::string Start();
    // Machine-readable endpoint lines ("listening tcp 127.0.0.1 5020", "pty /dev/pts/3", "control 4711").
    const std::vector<std::string>& Endpoints() const;
    // Stop on SIGINT and SIGTERM (the program does this; tests do not).
    void CatchSignals();
    // Runs until Stop(), a signal or the control command "shutdown".
    void Run();
    // From any thread.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kvsim
