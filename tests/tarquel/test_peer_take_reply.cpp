// Replies read on the thread that waits for them (TqTakeReply): every fault
// ends as it does when the I/O thread reads, each exchange gets exactly one
// callback whichever thread reads its bytes (a reply may be split between
// the two), and an exchange that is the I/O thread's is never taken.
#include <gtest/gtest.h>

#include <atomic>
#include <poll.h>
#include <unistd.h>
#include <memory>
#include <thread>

#include "peers/PeerFixture.h"
#include "peers/TarquelLink.h"

using namespace kvpeers;

namespace {

struct Sim
{
    std::unique_ptr<Kvsim> sim;
    TqLink link;
};

std::unique_ptr<Sim> openTcp(std::vector<std::string> extra, uint32_t timeoutMs)
{
    auto s = std::make_unique<Sim>();
    std::vector<std::string> args = {"--tcp", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    s->sim = std::make_unique<Kvsim>(args);
    if (s->sim->ok())
        s->link = TqLink::tcp(s->sim->port(), LinkOptions{.mode = 1, .timeout = timeoutMs});
    return s;
}

struct Row
{
    const char* name;
    const char* fault; // for the first request only
    RequestHead head;
    int32_t expect;
};

const Row kRows[] = {
    {"Plain", "delay 0", {1, 3, 1, 4}, TQ_OK},
    {"NoReply", "noreply", {1, 3, 1, 4}, TQ_TIMEOUT},
    {"PartialFrame", "partial 9", {1, 3, 1, 4}, TQ_TIMEOUT},
    {"OneByteAtATime", "trickle 3", {1, 3, 1, 4}, TQ_OK},
    {"DelayWithinTimeout", "delay 50", {1, 3, 1, 4}, TQ_OK},
    {"WrongTransactionId", "tid", {1, 3, 1, 4}, TQ_TIMEOUT},
    {"WrongUnit", "unit 9", {1, 3, 1, 4}, TQ_INVALID_SLAVE},
    {"Exception", "exception 2", {1, 3, 1, 4}, 2},
    {"ByteCountDisagrees", "bytecount", {1, 3, 1, 4}, TQ_INVALID_LENGTH},
    {"TwoRepliesInOneSegment", "double", {1, 3, 1, 4}, TQ_OK},
    {"TrailingGarbage", "garbage-after 5", {1, 3, 1, 4}, TQ_OK},
    {"WriteEchoOtherValue", "echo-value", {1, 6, 20, 1}, TQ_WRITE_FAILURE},
};

class TakeReplyFault : public ::testing::TestWithParam<Row>
{
};

TEST_P(TakeReplyFault, EndsWithItsCodeOnceAndTheLinkGoesOn)
{
    const Row& row = GetParam();
    auto s = openTcp({"--control", "0"}, 300);
    ASSERT_TRUE(s->sim->ok()) << s->sim->log();
    ASSERT_TRUE(s->link.waitUp()) << s->link.describe();
    const uint32_t h = static_cast<uint32_t>(s->link.handle());
    // A first exchange arms the link's timer: from then on requests leave from this thread.
    ASSERT_EQ(s->link.read(1, 3, 11, 2).result, 0);
    ASSERT_EQ(s->sim->control("fault " + std::string(row.fault) + " next=1").rfind("ok", 0), 0u) << s->sim->log();
    std::vector<uint16_t> data(8, 0);
    data[0] = 0x1234;
    Exchange x = s->link.runHere(row.head, data);
    EXPECT_EQ(x.result, row.expect) << context(x) << "\n" << s->sim->log();
    Exchange y = s->link.runHere({1, 3, 11, 2});
    EXPECT_EQ(y.result, 0) << "the exchange after it\n" << context(y);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(CallbackHub::instance().pending(h), 0u) << "more than one callback for an exchange";
}

INSTANTIATE_TEST_SUITE_P(Rows, TakeReplyFault, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Against the independent slave: the values are right whichever thread read
// them, the callback of a reply read here runs here, and most replies are.
TEST(TakeReply, ReadsRepliesOnTheWaitingThreadWithTheirValuesAndTraffic)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    TqLink link = TqLink::tcp(slave.port(), {.mode = 1, .timeout = 1000});
    ASSERT_TRUE(link.waitUp()) << link.describe();
    const std::vector<uint16_t> values = {11, 22, 33, 44, 55};
    ASSERT_EQ(link.write(1, 16, 40, 5, values).result, 0);
    int here = 0;
    const int rounds = 300;
    for (int i = 0; i < rounds; ++i) {
        bool took = false;
        Exchange x = link.runHere({1, 3, 40, 5}, {}, &took);
        ASSERT_EQ(x.result, 0) << "round " << i << "\n" << context(x);
        for (size_t k = 0; k < values.size(); ++k)
            ASSERT_EQ(x.words[k], values[k]) << "round " << i;
        // Request and reply, both whole, in the exchange's traffic.
        ASSERT_EQ(x.sent().size(), 12u) << "round " << i;
        ASSERT_EQ(x.received().size(), 9u + 2 * values.size()) << "round " << i;
        if (took) {
            ++here;
            EXPECT_EQ(x.cb.thread, std::this_thread::get_id()) << "round " << i;
        }
    }
    EXPECT_GT(here, rounds / 2) << "replies read on the waiting thread";
    EXPECT_EQ(CallbackHub::instance().pending(static_cast<uint32_t>(link.handle())), 0u);
}

TEST(TakeReply, NeverTakesWhatIsNotItsOwn)
{
    auto s = openTcp({"--fault", "delay 30 every=1"}, 1000);
    ASSERT_TRUE(s->sim->ok()) << s->sim->log();
    ASSERT_TRUE(s->link.waitUp()) << s->link.describe();
    EXPECT_EQ(TqTakeReply(987654321), TQ_NOT_AVAILABLE) << "unknown handle";
    EXPECT_EQ(TqTakeReply(s->link.handle()), 2) << "nothing out";
    ASSERT_EQ(s->link.read(1, 3, 11, 2).result, 0);
    EXPECT_EQ(TqTakeReply(s->link.handle()), 2) << "idle again";

    // With a pause between polls the I/O thread sends every request itself:
    // its replies are its own, read and called back there.
    SetPollDelay(1);
    ASSERT_EQ(s->link.start({1, 3, 11, 2}), 0);
    EXPECT_EQ(TqTakeReply(s->link.handle()), 2) << "the I/O thread's exchange";
    Exchange first = s->link.finish(0);
    EXPECT_EQ(first.result, 0) << context(first);
    bool took = true;
    Exchange x = s->link.runHere({1, 3, 11, 2}, {}, &took);
    SetPollDelay(0);
    EXPECT_EQ(x.result, 0) << context(x);
    EXPECT_FALSE(took);
    EXPECT_NE(x.cb.thread, std::this_thread::get_id());
}

TEST(TakeReply, ALinkThatDropsWhileWaitedForHereEndsItsExchangeOnceWith269)
{
    for (const char* fault : {"drop", "reset"}) {
        SCOPED_TRACE(fault);
        auto s = openTcp({"--control", "0"}, 1000);
        ASSERT_TRUE(s->sim->ok()) << s->sim->log();
        ASSERT_TRUE(s->link.waitUp()) << s->link.describe();
        ASSERT_EQ(s->link.read(1, 3, 11, 2).result, 0);
        ASSERT_EQ(s->sim->control(std::string("fault ") + fault + " next=1").rfind("ok", 0), 0u);
        Exchange x = s->link.runHere({1, 3, 11, 2});
        EXPECT_EQ(x.result, TQ_NOT_AVAILABLE) << context(x);
        EXPECT_TRUE(s->link.events().waitFor(TQ_EVENT_LINK_DOWN, s->link.handle(), 2s));
        EXPECT_EQ(TqTakeReply(s->link.handle()), 2);
        EXPECT_EQ(s->link.runHere({1, 3, 11, 2}).result, TQ_NOT_AVAILABLE);
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(CallbackHub::instance().pending(static_cast<uint32_t>(s->link.handle())), 0u);
    }
}

// A reader that spins on TqTakeReply beside the I/O thread while replies come
// one byte at a time: the bytes of each reply are split between the two, and
// every exchange still ends once, with its own values.
TEST(TakeReply, ARaceForTheBytesEndsEveryExchangeOnce)
{
    auto s = openTcp({"--control", "0", "--fault", "trickle 1 every=1"}, 1000);
    ASSERT_TRUE(s->sim->ok()) << s->sim->log();
    ASSERT_TRUE(s->link.waitUp()) << s->link.describe();
    ASSERT_EQ(s->sim->control("set hr 101 4369 8738").rfind("ok", 0), 0u) << s->sim->log();
    const uint32_t h = static_cast<uint32_t>(s->link.handle());
    std::atomic<bool> stop{false};
    std::atomic<int> tookHere{0};
    std::thread spinner([&] {
        while (!stop.load())
            if (TqTakeReply(s->link.handle()) == 1)
                ++tookHere;
    });
    for (int i = 0; i < 40; ++i) {
        Exchange x = s->link.read(1, 3, 101, 2);
        ASSERT_EQ(x.result, 0) << "round " << i << "\n" << context(x);
        ASSERT_EQ(x.words[0], 0x1111);
        ASSERT_EQ(x.words[1], 0x2222);
        ASSERT_EQ(x.received().size(), 13u) << "round " << i;
    }
    stop = true;
    spinner.join();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(CallbackHub::instance().pending(h), 0u) << "more than one callback for an exchange";
    EXPECT_GT(tookHere.load(), 0);
}

} // namespace

namespace {

// A caller that reads its link's replies itself: it sleeps in poll() on the
// descriptor the library gives and reads when it wakes, as the program's
// event loop does. Every reply is then read on the caller's thread (the I/O
// thread is not even woken for them), and handing the reading back works.
Exchange runPolled(TqLink& link, int fd, const RequestHead& h, bool* here)
{
    const int32_t started = link.start(h);
    bool took = false;
    const auto until = std::chrono::steady_clock::now() + 4s;
    while (started == 0 && CallbackHub::instance().pending(static_cast<uint32_t>(link.handle())) == 0 &&
           std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0 && TqTakeReply(link.handle()) == 1)
            took = true;
    }
    *here = took;
    return link.finish(started);
}

TEST(CallerReads, EveryReplyIsReadOnTheCallersThreadAndTheI_OThreadTakesOverAgain)
{
    // A short time-out: the link's timer fires many times meanwhile, in
    // exchanges and between them, and each time the I/O thread looks in.
    auto s = openTcp({"--control", "0"}, 100);
    ASSERT_TRUE(s->sim->ok()) << s->sim->log();
    ASSERT_TRUE(s->link.waitUp()) << s->link.describe();
    ASSERT_EQ(s->sim->control("set hr 101 4369 8738").rfind("ok", 0), 0u) << s->sim->log();
    const int fd = TqReplyWatchFd(s->link.handle());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(s->link.read(1, 3, 101, 2).result, 0); // arms the link's timer
    ASSERT_EQ(TqSetCallerReads(s->link.handle(), 1), 0);
    int here = 0;
    int rounds = 0;
    const auto until = std::chrono::steady_clock::now() + 700ms;
    for (; std::chrono::steady_clock::now() < until; ++rounds) {
        bool took = false;
        Exchange x = runPolled(s->link, fd, {1, 3, 101, 2}, &took);
        ASSERT_EQ(x.result, 0) << "round " << rounds << "\n" << context(x);
        ASSERT_EQ(x.words[0], 0x1111);
        ASSERT_EQ(x.words[1], 0x2222);
        here += took ? 1 : 0;
        if (rounds % 50 == 49)
            std::this_thread::sleep_for(30ms);
    }
    // The link's timer hands one exchange in a while to the I/O thread.
    EXPECT_GT(here, rounds * 3 / 4) << rounds << " rounds";

    // Reading handed back: the I/O thread reads every reply again.
    ASSERT_EQ(TqSetCallerReads(s->link.handle(), 0), 0);
    for (int i = 0; i < 20; ++i) {
        Exchange x = s->link.read(1, 3, 101, 2);
        ASSERT_EQ(x.result, 0) << "round " << i << "\n" << context(x);
        EXPECT_NE(x.cb.thread, std::this_thread::get_id());
    }
    ::close(fd);
    EXPECT_EQ(CallbackHub::instance().pending(static_cast<uint32_t>(s->link.handle())), 0u);
}

TEST(CallerReads, AReplyNobodyReadsArrivesByTheTimeOutAndADropIsStillSeen)
{
    auto s = openTcp({"--control", "0"}, 400);
    ASSERT_TRUE(s->sim->ok()) << s->sim->log();
    ASSERT_TRUE(s->link.waitUp()) << s->link.describe();
    ASSERT_EQ(s->link.read(1, 3, 101, 2).result, 0);
    ASSERT_EQ(TqSetCallerReads(s->link.handle(), 1), 0);
    const int fd = TqReplyWatchFd(s->link.handle());
    ASSERT_GE(fd, 0);
    bool took = false;
    ASSERT_EQ(runPolled(s->link, fd, {1, 3, 101, 2}, &took).result, 0); // the I/O thread now sleeps through replies
    // A caller that promised to read and does not: the reply is not lost.
    Exchange late = s->link.run({1, 3, 101, 2});
    EXPECT_EQ(late.result, 0) << context(late);
    // The far end goes while the caller reads: the link goes down as usual.
    ASSERT_TRUE(runPolled(s->link, fd, {1, 3, 101, 2}, &took).result == 0);
    ASSERT_EQ(s->sim->control("fault drop next=1").rfind("ok", 0), 0u);
    Exchange x = runPolled(s->link, fd, {1, 3, 101, 2}, &took);
    EXPECT_EQ(x.result, TQ_NOT_AVAILABLE) << context(x);
    EXPECT_TRUE(s->link.events().waitFor(TQ_EVENT_LINK_DOWN, s->link.handle(), 2s));
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 1) << "the descriptor polls readable for good";
    EXPECT_EQ(TqTakeReply(s->link.handle()), 2);
    ::close(fd);
}

} // namespace

namespace {

// Re-polls from its own callback, as a program driving the library from the
// I/O thread does: the I/O thread waits awake for quick replies only.
struct Repoller
{
    static inline std::atomic<int64_t> handle{-1};
    static inline std::atomic<int> left{0};
    static inline std::atomic<int> done{0};
    static inline std::atomic<int> failed{0};
    static void Callback(uint32_t, int32_t, int32_t)
    {
        RequestHead head{};
        uint16_t words[8];
        if (MODBUSResponse(handle, &head, words, 8) != 0)
            ++failed;
        ++done;
        if (left.fetch_sub(1) > 1) {
            const RequestHead next{1, 3, 101, 2};
            if (PollMODBUS(handle, &next) != 0)
                ++failed;
        }
    }
    // Runs n exchanges back to back; the process CPU seconds and wall seconds they took.
    static std::pair<double, double> Run(int64_t h, int n)
    {
        handle = h;
        done = 0;
        failed = 0;
        left = n;
        EnableModbusCallback(h, &Callback);
        const double cpu0 = ProcessCpu();
        const auto t0 = std::chrono::steady_clock::now();
        const RequestHead first{1, 3, 101, 2};
        EXPECT_EQ(PollMODBUS(h, &first), 0);
        const auto until = t0 + 20s;
        while (done.load() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(2ms);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return {ProcessCpu() - cpu0, wall};
    }
    static double ProcessCpu()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
    }
};

TEST(IoThreadWait, QuickRepliesAreAllTakenAndASlowOrIdleLinkCostsNoSpin)
{
    auto s = openTcp({"--control", "0"}, 1000);
    ASSERT_TRUE(s->sim->ok()) << s->sim->log();
    ASSERT_TRUE(s->link.waitUp()) << s->link.describe();
    ASSERT_EQ(s->link.read(1, 3, 101, 2).result, 0);

    // Quick, back to back: every exchange ends, none fails.
    Repoller::Run(s->link.handle(), 2000);
    EXPECT_EQ(Repoller::done.load(), 2000);
    EXPECT_EQ(Repoller::failed.load(), 0);

    // Idle after that: the I/O thread sleeps.
    const double idle0 = Repoller::ProcessCpu();
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(Repoller::ProcessCpu() - idle0, 0.03) << "CPU seconds in 300 ms of an idle link";

    // A device that takes 5 ms per reply is never waited for awake.
    ASSERT_EQ(s->sim->control("fault delay 5 every=1").rfind("ok", 0), 0u);
    const auto [cpu, wall] = Repoller::Run(s->link.handle(), 40);
    EXPECT_EQ(Repoller::done.load(), 40);
    EXPECT_GT(wall, 0.19);
    EXPECT_LT(cpu / wall, 0.2) << cpu << " CPU seconds in " << wall << " s";
    EnableModbusCallback(s->link.handle(), &CallbackHub::callback);
}

} // namespace
