// Ours: tarquel handles. The library calls back on its I/O thread; the next
// poll starts either right there (Rearm::InCallback: the library alone) or on
// a thread of ours that the callback hands the handle to (Rearm::BenchThread:
// the hop the program's reply notification makes to its UI thread).
#pragma once

#include "LoadGenerator.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace kvbench {

class TarquelClient : public LoadGenerator
{
public:
    enum class Line
    {
        Tcp,
        Rtu
    };
    // Where the next poll of a link is started once its reply is in.
    enum class Rearm
    {
        BenchThread,
        InCallback
    };

    TarquelClient(Target target, Line line, int links, Rearm rearm = Rearm::BenchThread);
    ~TarquelClient() override;
    bool Start(std::string& error) override;
    void Stop() override;
    Counts Snapshot() const override { return counters_.Sum(); }

    // Called by the library's reply callback (I/O thread).
    void OnReply(uint32_t handle);

private:
    bool Connect(std::string& error);
    void Dispatch();
    void Finish(uint32_t handle);
    bool Issue(size_t link);
    void CloseAll();

    Target target_;
    Line line_;
    Rearm rearm_;
    std::vector<int64_t> handles_;
    std::unordered_map<uint32_t, size_t> linkOf_; // fixed before the first poll
    CounterSet counters_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<uint32_t> ready_;
    bool quit_ = false;
    std::thread dispatcher_;

    std::atomic<bool> stopping_{false};
    std::atomic<int> inFlight_{0};
    std::condition_variable drained_;
};

} // namespace kvbench
