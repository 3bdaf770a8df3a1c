// The floor: blocking sockets, one thread per link, frames built once, no
// library between the benchmark and the kernel.
#pragma once

#include "LoadGenerator.h"

#include <thread>

namespace kvbench {

class RawClient : public LoadGenerator
{
public:
    RawClient(Target target, int links);
    ~RawClient() override;
    bool Start(std::string& error) override;
    void Stop() override;
    Counts Snapshot() const override { return counters_.Sum(); }

private:
    void Run(size_t link);

    Target target_;
    std::vector<int> sockets_;
    std::vector<std::thread> threads_;
    CounterSet counters_;
    std::atomic<bool> stop_{false};
};

} // namespace kvbench
