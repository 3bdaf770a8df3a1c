// A contender in the request-rate runs: it brings its links up, keeps requests
// flowing until told to stop, and counts finished exchanges. The round runner
// only ever reads the counters, so every contender is timed the same way.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvbench {

// The slave every contender talks to, and the one request they all repeat.
struct Target
{
    std::string host = "127.0.0.1";
    uint16_t tcpPort = 0;
    std::string rtuPath; // slave side of the serial line (a pty)
    uint32_t baud = 115200;
    uint8_t unit = 1;
    uint16_t address = 1; // 1-based point number, as the program's user types it
    uint16_t quantity = 10;
    uint32_t timeoutMs = 1000;
};

struct Counts
{
    uint64_t done = 0;
    uint64_t failed = 0;
};

// One cache line per link so 64 busy threads do not fight over a counter.
struct alignas(64) LinkCounter
{
    std::atomic<uint64_t> done{0};
    std::atomic<uint64_t> failed{0};
};

class CounterSet
{
public:
    explicit CounterSet(size_t links) : counters_(links) {}
    LinkCounter& operator[](size_t i) { return counters_[i]; }
    Counts Sum() const;

private:
    std::vector<LinkCounter> counters_;
};

class LoadGenerator
{
public:
    virtual ~LoadGenerator() = default;
    // Links up and requests flowing; false with a reason when that failed.
    virtual bool Start(std::string& error) = 0;
    // No new requests; waits for those in flight, then closes the links.
    virtual void Stop() = 0;
    virtual Counts Snapshot() const = 0;
    // Lets time pass while the load runs (warm-up, the window). A contender
    // whose work is driven by the calling thread's event loop runs it here;
    // the rest simply sleep.
    virtual void Wait(double seconds);
};

} // namespace kvbench
