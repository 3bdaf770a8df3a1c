// A requester that is not a document, on the link alone, against the pymodbus
// slave: what it hands over comes back to it as its own, what it lends comes
// back in place, and a requester that leaves takes its records with it.
#include "link/test_connect_support.h"

#include "link/CConnectCommand.h"
#include "link/CLinkHub.h"
#include "link/CModbusMsg.h"
#include "link/IRequester.h"
#include "link/LinkState.h"
#include "link/ResultText.h"

#include <memory>
#include <vector>

using namespace kvtest;
using namespace kvpeers;

namespace {

// Records what the hub hands back so that a test can examine it. It registers itself for its whole
// lifetime, so the hub has to outlive it; in these tests the hub is a fixture member and the
// requesters are destroyed before the fixture.
class Requester final : public IRequester
{
public:
    Requester(CLinkHub& hub, int32_t id, QByteArray connection) : hub_(hub), id_(id), connection_(connection)
    {
        // Registering from the constructor works because the members are already set and the class
        // is final, so the hub's virtual calls reach these overrides.
        hub_.AddRequester(this);
    }
    ~Requester() { hub_.RemoveRequester(this); }

    int32_t OwnerId() const override { return id_; }
    // Ownership of a handed-over record returns here, and replies keeps it alive for the checks.
    void HandleReply(std::unique_ptr<CModbusMsg> record) override { replies.push_back(std::move(record)); }
    // A lent record stays the property of whoever submitted it, so just its address is noted, to
    // compare with the original.
    void HandleEmbeddedReply(CModbusMsg& record) override { lentBack.push_back(&record); }
    void AddTraffic(const uint16_t*, int count) override { trafficWords += count; }
    const QByteArray& ConnectionName() const override { return connection_; }
    void ConnectionOpened(const QByteArray&) override {}
    void ConnectionClosed() override { closed = true; }

    // Builds a read with function 3 that the caller owns. The fields not set here, result among
    // them, keep their defaults.
    std::unique_ptr<CModbusMsg> Read(uint16_t address, uint16_t quantity) const
    {
        auto r = std::make_unique<CModbusMsg>();
        r->connectionName = connection_;
        r->ownerId = id_;
        r->function = 3;
        r->address = address;
        r->quantity = quantity;
        return r;
    }

    std::vector<std::unique_ptr<CModbusMsg>> replies;
    std::vector<CModbusMsg*> lentBack;
    int trafficWords = 0;
    bool closed = false;

private:
    CLinkHub& hub_;
    int32_t id_;
    QByteArray connection_;
};

// One slave process serves the whole suite because starting it is slow compared with a request,
// while each test gets its own hub, state and open connection.
class RequesterSeam : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { slave_ = new PymodbusSlave(PymodbusSlave::Kind::Tcp); }
    static void TearDownTestSuite() { delete slave_; }
    void SetUp() override
    {
        ASSERT_TRUE(slave_->ok()) << slave_->log();
        bool up = false;
        QObject::connect(&hub, &CLinkHub::linkEventArrived, [&](qint64 e, qint64) { up |= e == TQ_EVENT_LINK_UP; });
        conn = CConnectCommand(hub, state).Open(TcpSettings("seam", slave_->port()));
        ASSERT_NE(conn, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return up; }));
    }

    static PymodbusSlave* slave_;
    CLinkHub hub;
    LinkState state;
    CConnect* conn = nullptr;
};
PymodbusSlave* RequesterSeam::slave_ = nullptr;

} // namespace

TEST_F(RequesterSeam, HandedOverComesBackAsItsOwnLentComesBackInPlace)
{
    Requester owner(hub, 41, "seam");
    auto read = owner.Read(1, 4);
    // Kept for comparing addresses after the move; the record itself belongs to the hub from the
    // next line on.
    const CModbusMsg* sent = read.get();
    ASSERT_EQ(hub.SubmitRequest(std::move(read)).outcome, SubmitOutcome::Queued);
    CModbusMsg lent = *owner.Read(1, 2);
    // Function and quantity both differ from the read already queued, so the two are distinct
    // requests.
    lent.function = 4;
    ASSERT_EQ(hub.SubmitEmbedded(lent), SubmitOutcome::Queued);
    ASSERT_TRUE(PumpUntil([&] { return owner.replies.size() == 1 && owner.lentBack.size() == 1; }));
    // Equal addresses show that the very same record came back, not a copy with the same contents.
    EXPECT_EQ(owner.replies[0].get(), sent);
    EXPECT_EQ(owner.replies[0]->result, ResultCode::Success);
    EXPECT_EQ(owner.lentBack[0], &lent);
    EXPECT_EQ(lent.result, ResultCode::Success);
    EXPECT_GT(owner.trafficWords, 0);
}

TEST_F(RequesterSeam, RefusedRecordsAreGivenBack)
{
    Requester owner(hub, 42, "seam");
    ASSERT_EQ(hub.SubmitRequest(owner.Read(1, 4)).outcome, SubmitOutcome::Queued);
    // The same request while the first waits: back with 257.
    Submitted again = hub.SubmitRequest(owner.Read(1, 4));
    EXPECT_EQ(again.outcome, SubmitOutcome::Refused);
    ASSERT_TRUE(again.refused);
    EXPECT_EQ(again.refused->result, ResultCode::MessageOverrun);
    // No such connection: back untouched.
    auto elsewhere = owner.Read(1, 1);
    elsewhere->connectionName = "nowhere";
    Submitted none = hub.SubmitRequest(std::move(elsewhere));
    EXPECT_EQ(none.outcome, SubmitOutcome::Refused);
    ASSERT_TRUE(none.refused);
    // Read leaves result alone, so Uninitialized is the value of a fresh record and shows that the
    // hub did not write to it.
    EXPECT_EQ(none.refused->result, ResultCode::Uninitialized);
    // Exactly one reply is expected: the two refused records came back through the return value
    // and must not arrive a second time.
    ASSERT_TRUE(PumpUntil([&] { return owner.replies.size() == 1; }));
}

TEST_F(RequesterSeam, LeavingTakesHandedOverRecordsAndClosingReturnsLentOnes)
{
    auto leaving = std::make_unique<Requester>(hub, 43, "seam");
    const CModbusMsg* inFlight = nullptr;
    {
        auto r = leaving->Read(1, 4);
        inFlight = r.get();
        ASSERT_EQ(hub.SubmitRequest(std::move(r)).outcome, SubmitOutcome::Queued);
    }
    ASSERT_EQ(hub.SubmitRequest(leaving->Read(5, 4)).outcome, SubmitOutcome::Queued);
    // Both records come back in the order they were submitted, and back owns them from here. The
    // requester can then go while the first exchange is still under way.
    auto back = hub.WithdrawRequests(43);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].get(), inFlight); // in the library: a stand-in takes its reply
    leaving.reset();

    Requester staying(hub, 44, "seam");
    CModbusMsg lent = *staying.Read(1, 1);
    ASSERT_EQ(hub.SubmitRequest(staying.Read(9, 1)).outcome, SubmitOutcome::Queued);
    ASSERT_EQ(hub.SubmitEmbedded(lent), SubmitOutcome::Queued);
    // Closing the connection returns the lent record before the call ends, as the checks below run
    // without pumping the event loop.
    hub.DisconnectByName("seam");
    // The lent one has someone waiting for it; the handed-over one is freed.
    ASSERT_EQ(staying.lentBack.size(), 1u);
    EXPECT_EQ(lent.result, ResultCode::NotConnected);
    EXPECT_TRUE(staying.replies.empty());
    EXPECT_TRUE(staying.closed);
    Pump(300); // the stand-in's late reply finds nobody
}
