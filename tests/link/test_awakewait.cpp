// The awake wait before the UI thread sleeps, against kvsim over TCP: it never
// holds back a reply that is already in, and an idle or slow link never makes
// the thread spin. Counted, never timed.
#include "link/test_connect_support.h"

#include "scan/CKestrov64Doc.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <thread>

using namespace kvtest;
using namespace kvpeers;

namespace {

int64_t ProcessCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Runs the event loop as the program does, sleeping whenever nothing is to
// be done (so the thread meets the awake wait before each sleep), until
// done() or the deadline.
bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    QTimer heartbeat; // wakes the loop to check the deadline
    heartbeat.start(50);
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Every link counts as quick here, so that the test does not depend on how
// fast this machine answers.
struct AnyLinkQuick
{
    AnyLinkQuick() { CConnect::SetQuickRoundTripNs(20'000'000); }
    ~AnyLinkQuick() { CConnect::SetQuickRoundTripNs(200'000); }
};

class AwakeWait : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.ok()) << sim.log();
        app.SetPollDelay(0);
        conn = OpenTcp(app, "sim", sim.port());
        ASSERT_NE(conn, nullptr);
        doc.InitNew("Kestrov1");
        doc.Poll().SetConnectionName("sim");
        doc.Poll().EditRequest().function = 3;
        doc.Poll().EditRequest().address = 1;
        doc.Poll().EditRequest().quantity = 10;
        QObject::connect(&doc, &CKestrov64Doc::updateViews, [this](int hint) {
            if (hint != CKestrov64Doc::HintNewData)
                return;
            outstanding = false;
            ++replies;
            if (backToBack > 0) {
                --backToBack;
                doc.PollStep(outstanding);
            }
        });
    }
    // Polls back to back until n replies are in.
    void RunBackToBack(int n)
    {
        const int until = replies + n;
        backToBack = n - 1;
        doc.PollStep(outstanding);
        ASSERT_TRUE(RunUntil([&] { return replies >= until && !outstanding; }, 20000));
    }

    Kvsim sim{{"--tcp", "127.0.0.1:0", "--control", "127.0.0.1:0"}};
    CAppCore app;
    CConnect* conn = nullptr;
    CKestrov64Doc doc{app};
    bool outstanding = false;
    int replies = 0;
    int backToBack = 0;
};

TEST_F(AwakeWait, AReplyAlreadyInIsHandledWithoutWaiting)
{
    AnyLinkQuick quick;
    RunBackToBack(20); // the link is quick and back to back: its replies are worth waiting for
    EXPECT_GT(app.AwakeWaits().waits, 0u);
    for (int round = 0; round < 5; ++round) {
        // The next poll leaves at once, and the thread is kept busy until its
        // reply is queued for it.
        const int before = replies;
        doc.PollStep(outstanding);
        ASSERT_TRUE(outstanding);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!app.NoteWaiting() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        ASSERT_TRUE(app.NoteWaiting()) << "round " << round;
        const CLinkHub::AwakeWaitCounts counts = app.AwakeWaits();
        QCoreApplication::processEvents();
        EXPECT_EQ(replies, before + 1) << "round " << round;
        EXPECT_EQ(app.AwakeWaits().waits, counts.waits) << "round " << round;
        EXPECT_EQ(app.AwakeWaits().turns, counts.turns) << "round " << round;
    }
}

TEST_F(AwakeWait, AnIdleOrSlowLinkNeverSpins)
{
    // Idle: open, nothing polled.
    const int64_t cpu0 = ProcessCpuNs();
    const auto wall0 = std::chrono::steady_clock::now();
    RunFor(500);
    const int64_t cpu = ProcessCpuNs() - cpu0;
    const auto wall = std::chrono::steady_clock::now() - wall0;
    EXPECT_EQ(app.AwakeWaits().waits, 0u);
    // The event loop wakes now and then; a spin would burn the whole time.
    EXPECT_LT(cpu, std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count() / 5);

    // Slow: a device that takes 5 ms, polled back to back.
    ASSERT_EQ(sim.control("fault delay 5 every=1").rfind("ok", 0), 0u) << sim.log();
    RunBackToBack(20);
    EXPECT_EQ(app.AwakeWaits().waits, 0u);
    EXPECT_EQ(doc.Poll().Request().result, 0);

    // Quick but spaced by a scan period.
    ASSERT_EQ(sim.control("fault clear").rfind("ok", 0), 0u) << sim.log();
    for (int i = 0; i < 5; ++i) {
        RunBackToBack(1);
        RunFor(20);
    }
    EXPECT_EQ(app.AwakeWaits().waits, 0u);
}

// A reply that comes after the awake wait gave up wakes the thread through
// the link's socket and is handled right there; a handler that closes the
// link then (a user closing it on a value, a script ending) is safe.
TEST_F(AwakeWait, AReplyMissedAwakeIsReadWhenItWakesTheThreadAndItsHandlerMayCloseTheLink)
{
    RunBackToBack(20); // quick here without help: kvsim on this machine
    if (app.AwakeWaits().waits == 0)
        GTEST_SKIP() << "this machine answers too slowly for a quick link";
    // Back to back until one reply takes 30 ms: the wait for it gives up.
    ASSERT_EQ(sim.control("fault delay 30 every=25").rfind("ok", 0), 0u) << sim.log();
    QElapsedTimer sent;
    bool slowOneSeen = false;
    QObject::disconnect(&doc, &CKestrov64Doc::updateViews, nullptr, nullptr);
    QObject::connect(&doc, &CKestrov64Doc::updateViews, [&](int hint) {
        if (hint != CKestrov64Doc::HintNewData || !conn)
            return;
        outstanding = false;
        if (sent.elapsed() >= 20) {
            slowOneSeen = doc.Poll().Request().result == 0;
            conn = nullptr; // once: the close itself tells the document again
            app.DisconnectByName("sim");
            return;
        }
        sent.start();
        doc.PollStep(outstanding);
    });
    sent.start();
    doc.PollStep(outstanding);
    ASSERT_TRUE(RunUntil([&] { return conn == nullptr; }, 10000));
    EXPECT_TRUE(slowOneSeen);
    RunFor(50); // the closed connection goes
    EXPECT_EQ(app.FindConnection("sim"), nullptr);
}

} // namespace

namespace {

// A window's first poll waits a bounded time for its reply (AwaitReply): the
// reply is taken and handled inside the wait, without the event loop; a slow
// device costs the budget once and its reply is handled as any other; with
// nothing out there is no wait at all.
TEST_F(AwakeWait, AFirstReplyIsTakenWithinItsBudgetAndASlowOneIsLeftToTheLoop)
{
    // Nothing out: nothing waited for, however large the budget.
    const int64_t idle0 = CConnect::NowNs();
    EXPECT_FALSE(app.AwaitReply("sim", 10'000'000'000));
    EXPECT_FALSE(app.AwaitReply("no such link", 10'000'000'000));
    EXPECT_LT(CConnect::NowNs() - idle0, 1'000'000'000);

    // Out and answered: taken and handled inside the wait.
    doc.PollStep(outstanding);
    ASSERT_TRUE(outstanding);
    EXPECT_TRUE(app.AwaitReply("sim", 5'000'000'000));
    EXPECT_EQ(replies, 1);
    EXPECT_FALSE(outstanding);
    EXPECT_EQ(doc.Poll().Request().result, 0);

    // A device slower than the budget: the wait ends, the reply comes later
    // through the event loop.
    ASSERT_EQ(sim.control("fault delay 300 every=1").rfind("ok", 0), 0u) << sim.log();
    doc.PollStep(outstanding);
    ASSERT_TRUE(outstanding);
    EXPECT_FALSE(app.AwaitReply("sim", 2'000'000));
    EXPECT_EQ(replies, 1);
    ASSERT_TRUE(RunUntil([&] { return replies == 2; }, 10000));
    EXPECT_EQ(doc.Poll().Request().result, 0);
}

// A handler run inside the wait may close the link: the wait ends there.
TEST_F(AwakeWait, AFirstReplyWhoseHandlerClosesTheLinkEndsTheWait)
{
    QObject::disconnect(&doc, &CKestrov64Doc::updateViews, nullptr, nullptr);
    QObject::connect(&doc, &CKestrov64Doc::updateViews, [&](int hint) {
        if (hint != CKestrov64Doc::HintNewData || !conn)
            return;
        ++replies;
        conn = nullptr;
        app.DisconnectByName("sim");
    });
    doc.PollStep(outstanding);
    ASSERT_TRUE(outstanding);
    app.AwaitReply("sim", 5'000'000'000);
    EXPECT_EQ(replies, 1);
    RunFor(50);
    EXPECT_EQ(app.FindConnection("sim"), nullptr);
}

} // namespace
