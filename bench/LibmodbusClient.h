// The peer: libmodbus, the way its users drive it: one blocking context per
// link, one thread per context.
#pragma once

#include "LoadGenerator.h"

#include <thread>

struct _modbus;

namespace kvbench {

class LibmodbusClient : public LoadGenerator
{
public:
    enum class Line
    {
        Tcp,
        Rtu
    };
    LibmodbusClient(Target target, Line line, int links);
    ~LibmodbusClient() override;
    bool Start(std::string& error) override;
    void Stop() override;
    Counts Snapshot() const override { return counters_.Sum(); }

private:
    void Run(size_t link);

    Target target_;
    Line line_;
    std::vector<_modbus*> contexts_;
    std::vector<std::thread> threads_;
    CounterSet counters_;
    std::atomic<bool> stop_{false};
};

} // namespace kvbench
