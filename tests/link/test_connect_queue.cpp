// The request queue of a connection against real peers: pymodbus over TCP and
// kvsim (Daniel registers, fault injection) over an RTU pty.
#include "link/test_connect_support.h"

#include "link/CModbusMsg.h"
#include "scan/RequestKind.h"
#include "link/ResultText.h"
#include "scan/CKestrov64Doc.h"
#include "peers/TarquelLink.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <optional>

using namespace kvtest;
using namespace kvpeers;

namespace {

std::unique_ptr<CModbusMsg> Poll(const CKestrov64Doc& doc, uint8_t function, uint16_t address, uint16_t quantity)
{
    auto r = std::make_unique<CModbusMsg>();
    r->connectionName = doc.ConnectionName();
    r->ownerId = doc.ownerId;
    r->function = function;
    r->address = address;
    r->quantity = quantity;
    return r;
}

struct HintLog
{
    explicit HintLog(CKestrov64Doc& doc)
    {
        QObject::connect(&doc, &CKestrov64Doc::updateViews, [this](int h) { hints.push_back(h); });
    }
    int Count(int hint) const { return static_cast<int>(std::count(hints.begin(), hints.end(), hint)); }
    std::vector<int> hints;
};

class TcpQueue : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { slave_ = new PymodbusSlave(PymodbusSlave::Kind::Tcp); }
    static void TearDownTestSuite() { delete slave_; }
    void SetUp() override
    {
        ASSERT_TRUE(slave_->ok()) << slave_->log();
        conn = OpenTcp(app, "slave", slave_->port());
        ASSERT_NE(conn, nullptr);
        doc.InitNew("Kestrov1");
    }

    static PymodbusSlave* slave_;
    CAppCore app;
    CConnect* conn = nullptr;
    CKestrov64Doc doc{app};
};
PymodbusSlave* TcpQueue::slave_ = nullptr;

TEST_F(TcpQueue, SameRecordTwiceIsRefusedAsOverrunButRawFramesNever)
{
    auto first = Poll(doc, 3, 1, 10);
    auto second = Poll(doc, 3, 1, 10);
    ASSERT_EQ(app.SubmitRequest(std::move(first)).outcome, SubmitOutcome::Queued);
    const Submitted again = app.SubmitRequest(std::move(second));
    EXPECT_EQ(again.outcome, SubmitOutcome::Refused);
    ASSERT_TRUE(again.refused); // given back to the caller
    EXPECT_EQ(again.refused->result, 257);

    // Two identical raw frames from one owner both go (a user command held by a view).
    std::array<CModbusMsg, 2> raw;
    const auto frame = WithCrc({1, 3, 0, 0, 0, 2});
    for (CModbusMsg& r : raw) {
        r.connectionName = doc.ConnectionName();
        r.ownerId = doc.ownerId;
        r.kind = RequestKind::UserCommand;
        r.isTransparent = 1;
        std::copy(frame.begin(), frame.end(), r.EnsureRawBuffer().begin());
        r.txLength = static_cast<int32_t>(frame.size());
        r.rxCapacity = CModbusMsg::kRawHalf;
        EXPECT_EQ(app.SubmitEmbedded(r), SubmitOutcome::Queued);
    }
    HintLog log(doc);
    ASSERT_TRUE(PumpUntil([&] { return log.Count(CKestrov64Doc::HintUserCommandReply) == 2; }));
    for (CModbusMsg& r : raw) {
        EXPECT_EQ(r.result, 0);
        ASSERT_GE(r.rxLength, 7);
        EXPECT_EQ(r.rxBuffer()[2], 4); // byte count of two registers
        EXPECT_EQ(r.rxBuffer()[4], wireHolding(0));
    }
    EXPECT_EQ(conn->busy, 0);
}

TEST_F(TcpQueue, ImmediateLibraryRefusalFinishesThroughTheOwner)
{
    doc.Poll().EditRequest().quantity = 0; // the library refuses to start such a read
    bool outstanding = false;
    doc.PollStep(outstanding);
    EXPECT_FALSE(outstanding);
    EXPECT_EQ(doc.Poll().PollCount(), 0);
    EXPECT_EQ(doc.Poll().Request().result, 260);
    EXPECT_TRUE(conn->queue.empty());
    EXPECT_EQ(conn->busy, 0);
}

TEST_F(TcpQueue, ForcedMultiWriteSendsCoilWriteAs15)
{
    app.forceMultiWrite = 1;
    CModbusMsg write; // a view's own record
    write.connectionName = doc.ConnectionName();
    write.kind = RequestKind::ViewWrite;
    write.function = 5;
    write.address = 3;
    write.quantity = 1;
    write.data[0] = 1;
    HintLog log(doc);
    ASSERT_EQ(doc.QueueEmbedded(write), SubmitOutcome::Queued);
    ASSERT_TRUE(PumpUntil([&] { return log.Count(CKestrov64Doc::HintWriteReply) == 1; }));
    EXPECT_EQ(write.function, 15);
    EXPECT_EQ(write.result, 0);
    EXPECT_EQ(doc.Poll().ResponseCount(), 1);
    EXPECT_GT(doc.TrafficLength(), 0);
    // The request that went out carried function 15 (first PDU byte after the MBAP unit).
    EXPECT_EQ(doc.TrafficByte(7), 15);
}

TEST_F(TcpQueue, UnknownConnectionNameIsRefusedWithResultUntouched)
{
    auto r = Poll(doc, 3, 1, 1);
    r->connectionName = "nobody";
    const Submitted refused = app.SubmitRequest(std::move(r));
    EXPECT_EQ(refused.outcome, SubmitOutcome::Refused);
    ASSERT_TRUE(refused.refused);
    EXPECT_EQ(refused.refused->result, 270);
}

TEST_F(TcpQueue, ModeOneCopiesQuantityWordsEvenAbove5000)
{
    auto r = Poll(doc, 3, 6000, 10);
    r->data.fill(0xEEEE);
    ASSERT_EQ(app.SubmitRequest(std::move(r)).outcome, SubmitOutcome::Queued);
    HintLog log(doc);
    // A foreign poll kind is not stored by the document: keep the record to look at.
    doc.Poll().EditRequest().function = 3;
    doc.Poll().EditRequest().address = 6000;
    doc.Poll().EditRequest().quantity = 10;
    ASSERT_TRUE(PumpUntil([&] { return log.Count(CKestrov64Doc::HintNewData) == 1; }));
    EXPECT_EQ(doc.Poll().Request().result, 0);
    EXPECT_EQ(doc.Poll().Request().data[9], wireHolding(6008));
    EXPECT_EQ(doc.Poll().Request().data[10], 0xEEEE);
}

TEST_F(TcpQueue, TrafficIsReadBelow1024WordsOnly)
{
    // Take the reply notification ourselves so that we can hand in the count.
    struct Seen
    {
        int32_t v1 = 0, v2 = 0;
        std::atomic<bool> got{false};
    };
    static Seen seen;
    EnableModbusCallback(conn->handle, [](uint32_t, int32_t v1, int32_t v2) {
        seen.v1 = v1;
        seen.v2 = v2;
        seen.got = true;
    });
    for (int count : {1023, 1024}) {
        seen.got = false;
        doc.ResetCounters();
        auto r = Poll(doc, 3, 1, 2);
        doc.Poll().EditRequest().function = 3;
        doc.Poll().EditRequest().quantity = 2;
        ASSERT_EQ(app.SubmitRequest(std::move(r)).outcome, SubmitOutcome::Queued);
        ASSERT_TRUE(PumpUntil([&] { return seen.got.load(); }));
        ASSERT_LT(seen.v2, 1023);
        conn->OnReplyReady(seen.v1, count);
        EXPECT_EQ(doc.Poll().Request().result, 0);
        EXPECT_EQ(doc.TrafficLength(), count == 1023 ? seen.v2 : 0) << count;
    }
}

TEST_F(TcpQueue, ClosingDropsQueuedPollsAndEveryDocumentShows266)
{
    CKestrov64Doc second(app), third(app);
    second.InitNew("Kestrov2");
    third.InitNew("Kestrov3");
    std::array<CKestrov64Doc*, 3> docs{&doc, &second, &third};
    std::array<bool, 3> outstanding{};
    for (size_t i = 0; i < docs.size(); ++i) {
        docs[i]->PollStep(outstanding[i]);
        EXPECT_TRUE(outstanding[i]);
    }
    EXPECT_EQ(conn->queue.size(), 3u);
    int newData = 0;
    for (CKestrov64Doc* d : docs)
        QObject::connect(d, &CKestrov64Doc::updateViews, [&](int h) { newData += h == 1; });
    app.DisconnectByName("slave");
    EXPECT_TRUE(app.connections.empty());
    EXPECT_EQ(newData, 3);
    for (CKestrov64Doc* d : docs) {
        EXPECT_EQ(d->Poll().Request().result, 266);
        EXPECT_TRUE(d->ConnectionName().isEmpty());
        EXPECT_TRUE(d->title.endsWith(" (Not Connected)")) << d->title.toStdString();
    }
    Pump(300); // a late reply of the dropped exchange must find nobody
}

TEST_F(TcpQueue, WithdrawnRecordsNeverComeBack)
{
    CModbusMsg write;
    write.connectionName = doc.ConnectionName();
    write.kind = RequestKind::ViewWrite;
    write.function = 6;
    write.address = 9;
    write.quantity = 1;
    auto waiting = Poll(doc, 3, 1, 5);
    HintLog log(doc);
    const CModbusMsg* w2 = waiting.get();
    ASSERT_EQ(doc.QueueEmbedded(write), SubmitOutcome::Queued);                     // in the library
    ASSERT_EQ(doc.QueueRequest(std::move(waiting)).outcome, SubmitOutcome::Queued); // behind it
    EXPECT_TRUE(app.Withdraw(&write));
    auto back = app.WithdrawRequests(doc.ownerId);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].get(), w2); // the one handed over comes back
    Pump(500);
    EXPECT_TRUE(log.hints.empty());
    EXPECT_TRUE(conn->queue.empty());
    EXPECT_EQ(conn->busy, 0);
    // The connection goes on normally.
    bool outstanding = false;
    QObject::connect(&doc, &CKestrov64Doc::updateViews, [&](int h) { outstanding &= h != 1; });
    doc.PollStep(outstanding);
    ASSERT_TRUE(PumpUntil([&] { return !outstanding; }));
    EXPECT_EQ(doc.Poll().Request().result, 0);
}

TEST_F(TcpQueue, DocumentGoingAwayWithAPollInFlight)
{
    auto gone = std::make_unique<CKestrov64Doc>(app);
    gone->InitNew("Kestrov9");
    bool outstanding = false;
    gone->PollStep(outstanding);
    ASSERT_TRUE(outstanding);
    gone.reset(); // withdraws; the reply then lands in the stand-in
    Pump(300);
    EXPECT_TRUE(conn->queue.empty());
    bool mine = false;
    doc.PollStep(mine);
    ASSERT_TRUE(PumpUntil([&] { return doc.Poll().Request().result == 0; }));
}

// kvsim on an RTU pty: Daniel 32-bit registers and a reply naming another address.
class SimQueue : public ::testing::Test
{
protected:
    void Open(std::vector<std::string> extra, int mode)
    {
        ASSERT_TRUE(pty.ok()) << pty.log();
        std::vector<std::string> args{"--rtu", pty.slaveSide(), "--control", "127.0.0.1:0"};
        args.insert(args.end(), extra.begin(), extra.end());
        sim.emplace(args);
        ASSERT_TRUE(sim->ok()) << sim->log();
        TqSetComPort(9, pty.masterSide().c_str());
        app.quickSettings.serial = serialParams();
        conn = app.OpenConnection(SerialSettings("COMM9", 9, mode, 500));
        ASSERT_NE(conn, nullptr);
        doc.InitNew("Kestrov1");
    }

    PtyPair pty;
    std::optional<Kvsim> sim;
    CAppCore app;
    CConnect* conn = nullptr;
    CKestrov64Doc doc{app};
};

TEST_F(SimQueue, DanielModeCopiesTwiceTheQuantityAbove5000)
{
    Open({"--daniel"}, 3);
    struct Case
    {
        uint16_t address;
        int copied;
    };
    for (const Case& c : {Case{5001, 20}, Case{5000, 10}}) {
        doc.Poll().EditRequest().function = 3;
        doc.Poll().EditRequest().address = c.address;
        doc.Poll().EditRequest().quantity = 10;
        doc.Poll().EditRequest().data.fill(0xEEEE);
        doc.Poll().EditRequest().result = 270;
        bool outstanding = false;
        doc.PollStep(outstanding);
        ASSERT_TRUE(PumpUntil([&] { return doc.Poll().Request().result != 270; }));
        EXPECT_EQ(doc.Poll().Request().result, 0) << c.address;
        EXPECT_EQ(doc.Poll().Request().data[static_cast<size_t>(c.copied)], 0xEEEE) << c.address;
        // The poll itself went out with the sentinel in data: every copied word
        // came from the reply buffer, which the library fills from position 0.
        EXPECT_EQ(doc.Poll().Request().data[static_cast<size_t>(c.copied - 1)] == 0xEEEE, false) << c.address;
    }
}

TEST_F(SimQueue, MismatchedReplyFailsTheWholeQueueThenSendingResumes)
{
    Open({"--fault", "address next=1"}, 1);
    std::array<CModbusMsg, 2> writes; // a view's own records
    for (size_t i = 0; i < writes.size(); ++i) {
        writes[i].connectionName = doc.ConnectionName();
        writes[i].kind = RequestKind::ViewWrite;
        writes[i].function = 6;
        writes[i].address = static_cast<uint16_t>(4 + i);
        writes[i].quantity = 1;
        writes[i].data[0] = 77;
    }
    doc.Poll().EditRequest().function = 3;
    doc.Poll().EditRequest().address = 1;
    doc.Poll().EditRequest().quantity = 4;
    auto poll = Poll(doc, 3, 1, 4);
    HintLog log(doc);
    ASSERT_EQ(doc.QueueEmbedded(writes[0]), SubmitOutcome::Queued);
    ASSERT_EQ(doc.QueueRequest(std::move(poll)).outcome, SubmitOutcome::Queued);
    ASSERT_EQ(doc.QueueEmbedded(writes[1]), SubmitOutcome::Queued);
    ASSERT_TRUE(PumpUntil([&] { return log.Count(CKestrov64Doc::HintWriteReply) == 2; }));
    EXPECT_EQ(writes[0].result, 267);
    EXPECT_EQ(writes[1].result, 267);
    EXPECT_EQ(doc.Poll().Request().result, 267);
    EXPECT_EQ(log.hints, (std::vector<int>{109, 1, 109}));
    EXPECT_TRUE(conn->queue.empty());
    EXPECT_EQ(conn->busy, 0);
    EXPECT_EQ(doc.TrafficLength(), 0); // no traffic is read for a mismatched reply
    bool outstanding = false;
    doc.PollStep(outstanding);
    ASSERT_TRUE(PumpUntil([&] { return doc.Poll().Request().result == 0; }));
    EXPECT_EQ(doc.Poll().ResponseCount(), 1);
}

// A slave that stops answering: the poll ends in a time-out and the record
// keeps the values of the last good reply, never the bytes of the request
// frame that the shared reply and traffic buffer holds after the exchange.
TEST(SilentSlave, TimedOutPollKeepsTheLastGoodValues)
{
    Kvsim sim({"--tcp", "127.0.0.1:0", "--control", "127.0.0.1:0"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    ASSERT_EQ(sim.control("set hr 1 1111 2222 3333 4444").rfind("ok", 0), 0u) << sim.log();
    CAppCore app;
    CConnect* conn = OpenTcp(app, "sim", sim.port(), 300);
    ASSERT_NE(conn, nullptr);
    CKestrov64Doc doc{app};
    doc.InitNew("Kestrov1");
    doc.Poll().SetConnectionName("sim");
    doc.Poll().EditRequest().function = 3;
    doc.Poll().EditRequest().address = 1;
    doc.Poll().EditRequest().quantity = 4;
    const std::array<uint16_t, 4> good{1111, 2222, 3333, 4444};
    const auto values = [&] {
        std::array<uint16_t, 4> v{};
        std::copy_n(doc.Poll().EditRequest().data.begin(), 4, v.begin());
        return v;
    };
    HintLog log(doc);
    const auto pollOnce = [&] {
        bool outstanding = false;
        const int before = log.Count(CKestrov64Doc::HintNewData);
        doc.PollStep(outstanding);
        EXPECT_TRUE(outstanding);
        return PumpUntil([&] { return log.Count(CKestrov64Doc::HintNewData) == before + 1; });
    };

    ASSERT_TRUE(pollOnce());
    ASSERT_EQ(doc.Poll().Request().result, 0);
    ASSERT_EQ(values(), good);

    ASSERT_EQ(sim.control("fault noreply").rfind("ok", 0), 0u) << sim.log();
    for (int round = 0; round < 2; ++round) { // the second one after a failed one
        ASSERT_TRUE(pollOnce());
        EXPECT_NE(doc.Poll().Request().result, 0) << round;
        EXPECT_NE(doc.Poll().Request().result, ResultCode::InvalidResponse) << round;
        EXPECT_EQ(values(), good) << "round " << round << ": " << values()[0] << " " << values()[1];
        EXPECT_GT(doc.TrafficLength(), 0) << "the request still shows as traffic";
    }

    ASSERT_EQ(sim.control("fault clear").rfind("ok", 0), 0u) << sim.log();
    ASSERT_EQ(sim.control("set hr 1 5 6 7 8").rfind("ok", 0), 0u) << sim.log();
    ASSERT_TRUE(pollOnce());
    EXPECT_EQ(doc.Poll().Request().result, 0);
    EXPECT_EQ(values(), (std::array<uint16_t, 4>{5, 6, 7, 8}));
    EXPECT_EQ(conn->busy, 0);
}

// The thread waits awake for a reply only on a quick link polled back to
// back. A slow device, or polls spaced by a scan period, must never keep the
// thread spinning. (What counts as quick is raised here so that the test does
// not depend on how fast this machine answers.)
TEST(QuickReplies, AwakeWaitOnlyForQuickBackToBackPolls)
{
    Kvsim sim({"--tcp", "127.0.0.1:0", "--control", "127.0.0.1:0"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    CConnect::SetQuickRoundTripNs(20'000'000);
    struct Restore
    {
        ~Restore() { CConnect::SetQuickRoundTripNs(200'000); }
    } restore;
    CAppCore app;
    app.SetPollDelay(0);
    CConnect* conn = OpenTcp(app, "sim", sim.port());
    ASSERT_NE(conn, nullptr);
    CKestrov64Doc doc{app};
    doc.InitNew("Kestrov1");
    doc.Poll().SetConnectionName("sim");
    doc.Poll().EditRequest().function = 3;
    doc.Poll().EditRequest().address = 1;
    doc.Poll().EditRequest().quantity = 10;

    bool outstanding = false;
    bool backToBack = false;
    std::vector<int64_t> due; // ReplyDueBy after each back-to-back send
    QObject::connect(&doc, &CKestrov64Doc::updateViews, [&](int hint) {
        if (hint != CKestrov64Doc::HintNewData)
            return;
        outstanding = false;
        if (backToBack) {
            doc.PollStep(outstanding);
            // The poll leaves once this reply is done with.
            QMetaObject::invokeMethod(
                &doc, [&] { due.push_back(conn->ReplyDueBy()); }, Qt::QueuedConnection);
        }
    });

    // Quick answers, but polled every 30 ms.
    for (int i = 0; i < 5; ++i) {
        doc.PollStep(outstanding);
        EXPECT_EQ(conn->ReplyDueBy(), 0) << "poll " << i;
        ASSERT_TRUE(PumpUntil([&] { return !outstanding; }));
        Pump(30);
    }
    EXPECT_EQ(doc.Poll().Request().result, 0);

    // Quick answers, back to back: worth waiting for.
    backToBack = true;
    doc.PollStep(outstanding);
    ASSERT_TRUE(PumpUntil([&] { return due.size() >= 5; }));
    // (A send that a busy machine delayed past the back-to-back limit is not
    // waited for; most are.)
    EXPECT_TRUE(std::any_of(due.begin(), due.end(), [](int64_t d) { return d > 0; }));

    // Back to back, but the device takes 40 ms.
    ASSERT_EQ(sim.control("fault delay 40 every=1").rfind("ok", 0), 0u);
    due.clear();
    ASSERT_TRUE(PumpUntil([&] { return due.size() >= 6; }, 10000));
    EXPECT_EQ(due.back(), 0) << "a 40 ms device is waited for awake";
    backToBack = false;
    ASSERT_TRUE(PumpUntil([&] { return !outstanding; }));
}

} // namespace
