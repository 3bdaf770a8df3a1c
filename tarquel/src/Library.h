#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "tarquel.h"

namespace tarquel {

class Link;

// Process-wide state behind the C API: the I/O thread, the handle table,
// notification targets, the poll delay and the call state text.
class Library
{
public:
    static Library& Instance();

    // Starts the I/O thread on first use (and again after Shutdown).
    asio::io_context& Io();
    bool OnIoThread() const { return std::this_thread::get_id() == ioThreadId_.load(); }
    // I/O thread: the link whose request this thread just sent straight out
    // (from a callback); before sleeping, the thread waits awake for its reply
    // while that pays (Link::AwaitOnIoThread).
    static void AwaitOnIoThread(std::shared_ptr<Link> link);

    int64_t NextHandle() { return nextHandle_++; }
    void Add(const std::shared_ptr<Link>& link);
    std::shared_ptr<Link> Find(int64_t handle);
    // Removes the handle; the link itself lives on until its last operation ends.
    std::shared_ptr<Link> Forget(int64_t handle);

    uint64_t RegisterTarget(TqNotifyFn fn, void* context);
    void UnregisterTarget(uint64_t token);
    void Notify(uint64_t token, uint32_t message, int64_t event, int64_t value);

    void SetPollDelay(int ms) { pollDelay_ = ms < 0 ? 0 : ms; }
    int PollDelay() const { return pollDelay_; }

    void SetCallState(const std::string& text);
    std::string CallState();

    void Shutdown();
    // Makes exit() close every link and join the I/O thread before static
    // destruction. Called when the thread first starts, and again by whatever
    // makes statics of its own later (OpenSSL's exit hook must run after ours).
    static void StopBeforeStaticDestruction();

private:
    Library() = default;
    struct Target
    {
        TqNotifyFn fn;
        void* context;
    };

    std::mutex ioMutex_;
    std::unique_ptr<asio::io_context> io_;
    std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::thread thread_;
    std::atomic<std::thread::id> ioThreadId_{};

    // Read on every call, written on connect and close.
    std::shared_mutex linksMutex_;
    std::map<int64_t, std::shared_ptr<Link>> links_;
    std::atomic<int64_t> nextHandle_{1};

    std::recursive_mutex targetsMutex_;
    std::map<uint64_t, Target> targets_;
    uint64_t nextToken_ = 1;

    std::atomic<int> pollDelay_{0};
    std::mutex callMutex_;
    std::string callState_ = "Idle";
};

} // namespace tarquel
