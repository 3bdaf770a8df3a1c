#include "Library.h"
#include "ThreadElsewhere.h"

#include <csignal>
#include <cstdlib>

#include <pthread.h>
#include <vector>

#include <asio/error.hpp>

#include "Link.h"

namespace tarquel {

namespace {

void StopAtExit()
{
    Library::Instance().Shutdown();
}

// Of each I/O thread its own: one that was let go from a callback may still
// be finishing while the next one runs.
thread_local std::shared_ptr<Link> awaited;

} // namespace

void Library::AwaitOnIoThread(std::shared_ptr<Link> link)
{
    awaited = std::move(link);
}

void Library::StopBeforeStaticDestruction()
{
    // Handlers of the I/O thread compare error codes, whose categories are
    // function statics: made now, they are destroyed only after this hook
    // (exit runs hooks and static destructors in reverse order of creation).
    (void)asio::error::get_system_category();
    (void)asio::error::get_netdb_category();
    (void)asio::error::get_addrinfo_category();
    (void)asio::error::get_misc_category();
    std::atexit(StopAtExit);
}

Library& Library::Instance()
{
    // Never destroyed: links may still run when static destructors do.
    static Library* library = new Library;
    return *library;
}

asio::io_context& Library::Io()
{
    std::lock_guard lock(ioMutex_);
    if (!io_) {
        // The thread must not run on while the process exits: it would meet
        // objects that static destruction already took apart.
        static const bool hooked = (StopBeforeStaticDestruction(), true);
        (void)hooked;
        io_ = std::make_unique<asio::io_context>(1);
        work_ = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(io_->get_executor());
        thread_ = StartThreadElsewhere([this, io = io_.get()] {
            // A secure link writes through OpenSSL, which knows no MSG_NOSIGNAL:
            // a peer that went away must not kill the process with SIGPIPE.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            ioThreadId_ = std::this_thread::get_id();
            for (;;) {
                if (auto link = std::move(awaited); link && link->AwaitOnIoThread(*io))
                    continue; // its callback may have sent the next request: wait for that one too
                if (io->run_one() == 0)
                    break; // stopped, or no work left
            }
            awaited.reset();
        });
    }
    return *io_;
}

void Library::Add(const std::shared_ptr<Link>& link)
{
    std::lock_guard lock(linksMutex_);
    links_[link->Handle()] = link;
}

std::shared_ptr<Link> Library::Find(int64_t handle)
{
    std::shared_lock lock(linksMutex_);
    auto it = links_.find(handle);
    return it == links_.end() ? nullptr : it->second;
}

std::shared_ptr<Link> Library::Forget(int64_t handle)
{
    std::lock_guard lock(linksMutex_);
    auto it = links_.find(handle);
    if (it == links_.end())
        return nullptr;
    auto link = std::move(it->second);
    links_.erase(it);
    return link;
}

uint64_t Library::RegisterTarget(TqNotifyFn fn, void* context)
{
    std::lock_guard lock(targetsMutex_);
    const uint64_t token = nextToken_++;
    targets_[token] = Target{fn, context};
    return token;
}

void Library::UnregisterTarget(uint64_t token)
{
    std::lock_guard lock(targetsMutex_); // waits for a delivery in progress
    targets_.erase(token);
}

void Library::Notify(uint64_t token, uint32_t message, int64_t event, int64_t value)
{
    std::lock_guard lock(targetsMutex_);
    auto it = targets_.find(token);
    if (it != targets_.end() && it->second.fn)
        it->second.fn(it->second.context, message, event, value);
}

void Library::SetCallState(const std::string& text)
{
    std::lock_guard lock(callMutex_);
    callState_ = text;
}

std::string Library::CallState()
{
    std::lock_guard lock(callMutex_);
    return callState_;
}

void Library::Shutdown()
{
    std::vector<std::shared_ptr<Link>> all;
    {
        std::lock_guard lock(linksMutex_);
        for (auto& entry : links_)
            all.push_back(std::move(entry.second));
        links_.clear();
    }
    for (auto& link : all)
        link->Close(true);
    all.clear();
    std::lock_guard lock(ioMutex_);
    if (!io_)
        return;
    work_.reset();
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Called from a callback: the thread ends on its own, its context with it.
        thread_.detach();
        (void)io_.release();
    } else {
        if (thread_.joinable())
            thread_.join();
        io_.reset();
    }
    ioThreadId_ = std::thread::id();
}

} // namespace tarquel
