/*
 * Keeps one poll outstanding per link: a reply callback leads to Finish, which fetches and checks
 * the response, counts it and issues the next poll. Finish runs either inside the callback or on
 * the dispatcher thread, which gets its handles through ready_ under the mutex. Start connects,
 * fills the handle map and publishes the client before the first poll, since a reply may come at
 * once. Stop ends the re-arming, waits for the polls in flight, joins the dispatcher and then
 * closes the handles.
 */
#include "TarquelClient.h"

#include <tarquel.h>

#include <arpa/inet.h>

#include <chrono>
#include <map>

namespace kvbench {
namespace {

constexpr int32_t kComPort = 32; // the last COM slot: least likely to shadow a real port
constexpr int32_t kWordCapacity = 2000;

// The reply callback receives a handle but no context pointer, so it finds the running client
// here. That allows one active client per process.
std::atomic<TarquelClient*> activeClient{nullptr};

void ReplyReady(uint32_t handle, int32_t, int32_t)
{
    if (TarquelClient* client = activeClient.load(std::memory_order_acquire))
        client->OnReply(handle);
}

// Link events of every handle this process opened, as the library reports them.
struct LinkEvents
{
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int64_t, int64_t> lastEvent; // handle -> 3 up / 4 down
    uint64_t token = 0;

    // A single static instance, so the address given to the library stays valid from one client to
    // the next.
    static LinkEvents& Instance()
    {
        static LinkEvents events;
        return events;
    }
    static void Notify(void* context, uint32_t, int64_t event, int64_t value)
    {
        auto* self = static_cast<LinkEvents*>(context);
        {
            std::lock_guard lock(self->mutex);
            self->lastEvent[value] = event;
        }
        self->changed.notify_all();
    }
    uint64_t Token()
    {
        std::lock_guard lock(mutex);
        if (!token)
            token = TqRegisterNotifyTarget(&LinkEvents::Notify, this);
        return token;
    }
};

} // namespace

TarquelClient::TarquelClient(Target target, Line line, int links, Rearm rearm)
    : target_(std::move(target)), line_(line), rearm_(rearm), counters_(size_t(links))
{
    handles_.assign(size_t(links), -1);
}

TarquelClient::~TarquelClient()
{
    Stop();
}

bool TarquelClient::Connect(std::string& error)
{
    if (line_ == Line::Rtu) {
        if (TqSetComPort(kComPort, target_.rtuPath.c_str()) != 0) {
            error = "TqSetComPort failed for " + target_.rtuPath;
            return false;
        }
        SerialParams params{};
        params.baud = target_.baud;
        params.dataBits = 8;
        // Only the first slot is filled, so a serial run expects exactly one link. No link event
        // is awaited here.
        handles_[0] = ConnectRTU(kComPort, int32_t(target_.timeoutMs), &params);
        if (handles_[0] == -1) {
            error = "ConnectRTU failed on " + target_.rtuPath;
            return false;
        }
        return true;
    }

    LinkEvents& events = LinkEvents::Instance();
    ConnectInfo info{};
    info.window = events.Token();
    info.message = TQ_MSG_LINK_EVENT;
    info.mode = 1;
    info.timeout = target_.timeoutMs;
    in_addr ip{};
    if (inet_pton(AF_INET, target_.host.c_str(), &ip) != 1) {
        error = "bad IPv4 address " + target_.host;
        return false;
    }
    for (int64_t& h : handles_) {
        h = ConnectTCP2(ip.s_addr, target_.tcpPort, &info);
        if (h == -1) {
            error = "ConnectTCP2 returned -1";
            return false;
        }
    }
    // The links come up in the background; the event may even beat the
    // handle back to us, hence the per-handle record.
    std::unique_lock lock(events.mutex);
    // The condition is tested before sleeping, so events that arrived during the connect loop
    // count. A link that came up and dropped again has down as its last event and holds this back.
    const bool settled = events.changed.wait_for(lock, std::chrono::seconds(10), [&] {
        for (int64_t h : handles_) {
            auto it = events.lastEvent.find(h);
            if (it == events.lastEvent.end() || it->second != TQ_EVENT_LINK_UP)
                return false;
        }
        return true;
    });
    if (!settled) {
        size_t up = 0;
        for (int64_t h : handles_) {
            auto it = events.lastEvent.find(h);
            up += it != events.lastEvent.end() && it->second == TQ_EVENT_LINK_UP;
        }
        error = "tarquel: " + std::to_string(up) + " of " + std::to_string(handles_.size()) + " links came up";
        return false;
    }
    return true;
}

bool TarquelClient::Start(std::string& error)
{
    SetPollDelay(0);
    stopping_ = false;
    quit_ = false;
    if (!Connect(error)) {
        CloseAll();
        return false;
    }
    linkOf_.clear();
    // Callbacks deliver 32-bit handles, so the keys are narrowed to match. Once polls run the map
    // is only read, which lets Finish search it without a lock.
    for (size_t i = 0; i < handles_.size(); ++i)
        linkOf_[uint32_t(handles_[i])] = i;
    TarquelClient* expected = nullptr;
    // Must come before callbacks are enabled, because ReplyReady drops replies while no client is
    // published.
    if (!activeClient.compare_exchange_strong(expected, this)) {
        error = "another tarquel run is still active";
        CloseAll();
        return false;
    }
    for (int64_t h : handles_) {
        if (EnableModbusCallback(h, &ReplyReady) != 0) {
            error = "EnableModbusCallback failed";
            Stop();
            return false;
        }
    }
    if (rearm_ == Rearm::BenchThread)
        dispatcher_ = std::thread([this] { Dispatch(); });
    for (size_t i = 0; i < handles_.size(); ++i) {
        // Counted before the poll goes out, because its reply may be finished on another thread
        // before Issue returns.
        inFlight_.fetch_add(1);
        if (!Issue(i)) {
            inFlight_.fetch_sub(1);
            error = "PollMODBUS refused the first poll";
            Stop();
            return false;
        }
    }
    return true;
}

void TarquelClient::OnReply(uint32_t handle)
{
    if (rearm_ == Rearm::InCallback) {
        Finish(handle);
        return;
    }
    bool wasEmpty;
    {
        std::lock_guard lock(mutex_);
        wasEmpty = ready_.empty();
        ready_.push_back(handle);
    }
    // Only the push onto an empty list needs a wake-up: the dispatcher takes the whole list at
    // once, later handles included.
    if (wasEmpty)
        wake_.notify_one();
}

void TarquelClient::Dispatch()
{
    std::vector<uint32_t> batch;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return !ready_.empty() || quit_; });
            // An empty list after the wait means quit_ is set. Handles queued before that are
            // still worked off first.
            if (ready_.empty())
                return;
            // Swapping empties the queue under the lock and leaves the work outside it. Finish may
            // lock mutex_ itself, so calling it with the lock held would deadlock.
            batch.swap(ready_);
        }
        for (uint32_t handle : batch)
            Finish(handle);
        batch.clear();
    }
}

void TarquelClient::Finish(uint32_t handle)
{
    auto it = linkOf_.find(handle);
    if (it == linkOf_.end())
        return;
    const size_t link = it->second;
    thread_local uint16_t words[kWordCapacity];
    RequestHead head{};
    const int32_t rc = MODBUSResponse(handles_[link], &head, words, kWordCapacity);
    // The response must repeat the request's unit, function, address and quantity; a good status
    // alone does not count as done.
    const bool ok = rc == TQ_OK && head.node == target_.unit && head.function == 3 && head.address == target_.address &&
                    head.quantity == target_.quantity;
    (ok ? counters_[link].done : counters_[link].failed).fetch_add(1, std::memory_order_relaxed);
    // A re-armed link keeps its place in inFlight_. When stopping, or when the poll is refused,
    // the link gives up its place and stays idle.
    if (stopping_.load(std::memory_order_acquire) || !Issue(link)) {
        if (inFlight_.fetch_sub(1) == 1) {
            // Taking the mutex keeps this notification from falling between Stop's test of the
            // count and its going to sleep, where it would be lost.
            std::lock_guard lock(mutex_);
            drained_.notify_all();
        }
    }
}

bool TarquelClient::Issue(size_t link)
{
    RequestHead head{target_.unit, 3, target_.address, target_.quantity};
    const int32_t rc = PollMODBUS(handles_[link], &head);
    if (rc != TQ_OK)
        counters_[link].failed.fetch_add(1, std::memory_order_relaxed);
    return rc == TQ_OK;
}

void TarquelClient::Stop()
{
    stopping_.store(true, std::memory_order_release);
    {
        // Let the exchanges in flight finish so no callback outlives the run.
        std::unique_lock lock(mutex_);
        // The wait is bounded, so a reply that never comes delays Stop by three seconds at most
        // here. quit_ follows the wait because the dispatcher is needed to drain the polls.
        drained_.wait_for(lock, std::chrono::seconds(3), [&] { return inFlight_.load() == 0; });
        quit_ = true;
    }
    wake_.notify_all();
    if (dispatcher_.joinable())
        dispatcher_.join();
    CloseAll();
    TarquelClient* self = this;
    // Clears the pointer only if it is this client, so destroying one that never became active
    // leaves another's run alone.
    activeClient.compare_exchange_strong(self, nullptr);
}

void TarquelClient::CloseAll()
{
    for (int64_t& h : handles_) {
        if (h != -1)
            CloseConnection(h);
        // The -1 makes a second call harmless, as when the destructor runs after an explicit Stop.
        h = -1;
    }
    inFlight_ = 0;
}

} // namespace kvbench
