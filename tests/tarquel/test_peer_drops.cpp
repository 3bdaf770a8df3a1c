// Links that drop in the middle of an exchange while the program keeps
// polling: the exchange the drop ends reports 269, and a request started
// right then (from inside that callback, or from another thread that the
// callback woke) is either refused with 269 or finished with its own
// callback. Every accepted request gets exactly one callback; none is lost.
//
// kvsim resets the connection on every few requests (the rule counts the
// requests of all links), so many links drop and are reopened over and over.
// Bounded by a number of drops and a deadline.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "peers/PeerFixture.h"
#include "peers/TarquelLink.h"

using namespace kvpeers;
using namespace std::chrono_literals;

namespace {

enum class Resubmit
{
    FromCallback, // the next poll starts inside the reply callback
    FromThread    // the callback wakes another thread that starts it at once
};

struct LinkCount
{
    std::atomic<int> accepted{0};  // polls that returned 0
    std::atomic<int> callbacks{0}; // reply callbacks
    std::atomic<int> refused{0};   // polls refused with 269
    std::atomic<int> other{0};     // polls refused with anything else
    std::atomic<int> dropped{0};   // callbacks with 269
};

const RequestHead kPoll{1, 3, 1, 10};

// The callback has no context: one table sorts the links by handle.
class Board
{
public:
    static Board& instance()
    {
        static Board board;
        return board;
    }

    void reset(Resubmit how)
    {
        std::lock_guard lk(mutex_);
        how_ = how;
        counts_.clear();
        queue_.clear();
    }

    std::shared_ptr<LinkCount> add(int64_t handle)
    {
        std::lock_guard lk(mutex_);
        auto c = std::make_shared<LinkCount>();
        counts_[static_cast<uint32_t>(handle)] = c;
        return c;
    }

    std::shared_ptr<LinkCount> find(uint32_t handle)
    {
        std::lock_guard lk(mutex_);
        auto it = counts_.find(handle);
        return it == counts_.end() ? nullptr : it->second;
    }

    static void poll(uint32_t handle, LinkCount& c)
    {
        const int32_t rc = PollMODBUS(handle, &kPoll);
        if (rc == 0)
            ++c.accepted;
        else if (rc == TQ_NOT_AVAILABLE)
            ++c.refused;
        else
            ++c.other;
    }

    static void callback(uint32_t handle, int32_t, int32_t)
    {
        auto& b = instance();
        auto c = b.find(handle);
        if (!c)
            return;
        ++c->callbacks;
        RequestHead head{};
        uint16_t words[2000];
        if (MODBUSResponse(handle, &head, words, 2000) == TQ_NOT_AVAILABLE)
            ++c->dropped;
        if (b.how_ == Resubmit::FromCallback) {
            poll(handle, *c);
            return;
        }
        std::lock_guard lk(b.mutex_);
        b.queue_.push_back(handle);
        b.cv_.notify_all();
    }

    // The other thread of Resubmit::FromThread.
    void serve(const std::atomic<bool>& stop)
    {
        while (!stop) {
            uint32_t handle = 0;
            std::shared_ptr<LinkCount> c;
            {
                std::unique_lock lk(mutex_);
                if (!cv_.wait_for(lk, 50ms, [&] { return !queue_.empty(); }))
                    continue;
                handle = queue_.front();
                queue_.pop_front();
                auto it = counts_.find(handle);
                if (it == counts_.end())
                    continue;
                c = it->second;
            }
            poll(handle, *c);
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    Resubmit how_ = Resubmit::FromCallback;
    std::map<uint32_t, std::shared_ptr<LinkCount>> counts_;
    std::deque<uint32_t> queue_;
};

struct Slot
{
    int64_t handle = -1;
    std::shared_ptr<LinkCount> count;
    bool started = false;
};

class LinkDrops : public ::testing::TestWithParam<Resubmit>
{
};

TEST_P(LinkDrops, EveryAcceptedRequestGetsOneCallback)
{
    constexpr int kLinks = 8;
    constexpr int kDrops = 60;
    constexpr auto kDeadline = 40s;
    Kvsim sim({"--tcp", "0", "--quiet", "--fault", "reset every=5"});
    ASSERT_TRUE(sim.ok()) << sim.log();

    auto& board = Board::instance();
    board.reset(GetParam());
    std::atomic<bool> stop{false};
    std::thread server([&] { board.serve(stop); });

    EventSink events;
    ConnectInfo info{};
    info.window = events.token();
    info.message = TQ_MSG_LINK_EVENT;
    info.mode = 1;
    info.timeout = 300;

    auto open = [&](Slot& s) {
        s.handle = ConnectTCP2(htonl(INADDR_LOOPBACK), sim.port(), &info);
        s.count = board.add(s.handle);
        s.started = false;
        EnableModbusCallback(s.handle, &Board::callback);
    };
    std::vector<Slot> slots(kLinks);
    for (auto& s : slots)
        open(s);

    int drops = 0;
    int lost = 0;
    int endedBy269 = 0;
    std::string report;
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (drops < kDrops && std::chrono::steady_clock::now() < end) {
        for (auto& s : slots) {
            if (!s.started && events.waitFor(TQ_EVENT_LINK_UP, s.handle, 0ms)) {
                s.started = true;
                Board::poll(static_cast<uint32_t>(s.handle), *s.count);
            }
            if (!events.waitFor(TQ_EVENT_LINK_DOWN, s.handle, 0ms))
                continue;
            // Down: whatever was accepted must come back within the response
            // timeout and a margin; then the link is reopened.
            auto& c = *s.count;
            const auto settle = std::chrono::steady_clock::now() + 2s;
            while (c.callbacks < c.accepted && std::chrono::steady_clock::now() < settle)
                std::this_thread::sleep_for(5ms);
            std::this_thread::sleep_for(20ms); // a late poll from the other thread
            while (c.callbacks < c.accepted && std::chrono::steady_clock::now() < settle)
                std::this_thread::sleep_for(5ms);
            if (c.callbacks != c.accepted) {
                ++lost;
                report += "handle " + std::to_string(s.handle) + ": accepted " + std::to_string(c.accepted) +
                          ", callbacks " + std::to_string(c.callbacks) + ", refused " + std::to_string(c.refused) +
                          "\n";
            }
            EXPECT_EQ(c.other, 0) << "handle " << s.handle;
            endedBy269 += c.dropped;
            EXPECT_EQ(CloseConnection(s.handle), 0);
            ++drops;
            open(s);
        }
        std::this_thread::sleep_for(2ms);
    }
    stop = true;
    server.join();
    for (auto& s : slots)
        CloseConnection(s.handle);
    EXPECT_EQ(lost, 0) << "accepted requests without a callback after a drop:\n" << report;
    EXPECT_GT(endedBy269, 0) << "no exchange was ended by a drop";
    EXPECT_GE(drops, kDrops / 2) << "too few drops in the time given\n" << sim.log();
}

INSTANTIATE_TEST_SUITE_P(Resubmission, LinkDrops, ::testing::Values(Resubmit::FromCallback, Resubmit::FromThread),
                         [](const auto& info) {
                             return std::string(info.param == Resubmit::FromCallback ? "FromCallback" : "FromThread");
                         });

} // namespace
