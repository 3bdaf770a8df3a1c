// A form polling the pymodbus slave through the real link: one pass updates
// every item, identical items share one reply, trends sample once per period
// (ticks counted, no timed waits), a closed connection keeps the last values.
#include "link/test_connect_support.h"

#include "forms/CFormItems.h"
#include "forms/CMMI_BarItem.h"
#include "forms/CMMI_DialItem.h"
#include "forms/CMMI_DiscreteItem.h"
#include "forms/CMMI_RegisterBitItem.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/CMMI_TextEnumItem.h"
#include "forms/CMMI_TrendItem.h"
#include "forms/CMMI_TxtItem.h"
#include "forms/FormPoll.h"
#include "forms/ItemFactory.h"
#include "scan/RequestKind.h"
#include "link/ResultText.h"
#include "scan/CKestrov64Doc.h"

using namespace kvtest;
using namespace kvpeers;

namespace {

struct Installed
{
    Installed() { CFormItems::Install(); }
};
const Installed installed;

template <typename T>
T& Add(CKestrov64Doc& doc, int32_t type, uint8_t function, uint16_t address, uint16_t quantity = 1)
{
    auto item = ItemFactory::Create(type, LogFont::DisplayDefault());
    T& typed = dynamic_cast<T&>(*item);
    CModbusMsg* r = nullptr;
    if constexpr (std::is_base_of_v<CMMI_DiscreteItem, T> || std::is_base_of_v<CMMI_RegisterItem, T>)
        r = &typed.request;
    if (r) {
        r->connectionName = "tcp";
        r->node = 1;
        r->function = function;
        r->address = address;
        r->quantity = quantity;
    }
    CFormItems::Of(doc)->items.push_back(std::move(item));
    return typed;
}

class FormPollTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { slave_ = new PymodbusSlave(PymodbusSlave::Kind::Tcp); }
    static void TearDownTestSuite() { delete slave_; }
    void SetUp() override
    {
        ASSERT_TRUE(slave_->ok()) << slave_->log();
        connection = OpenTcp(app, "tcp", slave_->port());
        ASSERT_NE(connection, nullptr);
        app.formMode = 1;
        doc = std::make_unique<CKestrov64Doc>(app);
        doc->InitNew("Kestrov1");
        ASSERT_EQ(doc->ConnectionName(), "tcp");
        doc->Poll().SetScanRate(1000);
    }
    static PymodbusSlave* slave_;
    CAppCore app;
    CConnect* connection = nullptr;
    std::unique_ptr<CKestrov64Doc> doc;
};
PymodbusSlave* FormPollTest::slave_ = nullptr;

} // namespace

TEST_F(FormPollTest, OnePassUpdatesEveryItemAndIdenticalItemsShareTheReply)
{
    auto& coil = Add<CMMI_DiscreteItem>(*doc, 2, 1, 1);
    auto& bit = Add<CMMI_RegisterBitItem>(*doc, 11, 3, 5);
    bit.bitIndex = 3;
    auto& value = Add<CMMI_RegisterItem>(*doc, 3, 3, 10);
    auto& twin = Add<CMMI_RegisterItem>(*doc, 3, 3, 10);
    auto& bar = Add<CMMI_BarItem>(*doc, 6, 4, 20);
    auto& dial = Add<CMMI_DialItem>(*doc, 8, 3, 30, 2);
    auto& names = Add<CMMI_TextEnumItem>(*doc, 10, 3, 40);
    Add<CMMI_TxtItem>(*doc, 1, 0, 0); // static: never polled
    auto& trend = Add<CMMI_TrendItem>(*doc, 7, 0, 0);
    trend.timeSpan = 10;
    trend.spanInSeconds = 1;
    trend.countdown = trend.SamplePeriod(); // 100 ms: due at every 1000 ms tick
    trend.pens[1].enabled = 1;
    trend.pens[1].request.connectionName = "tcp";
    trend.pens[1].request.function = 4;
    trend.pens[1].request.address = 50;
    for (auto& item : CFormItems::Of(*doc)->items)
        item->dirty = 0;

    // Seven copies queued; the twin's is refused as a duplicate of a pending one.
    EXPECT_EQ(FormPoll::Step(*doc), 7);
    EXPECT_EQ(twin.request.kind, RequestKind::FormItem);
    EXPECT_EQ(twin.request.ownerId, doc->ownerId);
    const auto allIn = [&] {
        return coil.request.result == 0 && bit.request.result == 0 && value.request.result == 0 &&
               twin.request.result == 0 && bar.request.result == 0 && dial.request.result == 0 &&
               names.request.result == 0 && trend.pens[1].samples.size() == 1;
    };
    ASSERT_TRUE(PumpUntil(allIn)) << coil.request.result << " " << twin.request.result;
    EXPECT_EQ(coil.GetState(), 1); // coil 0
    EXPECT_EQ(bit.request.data[0], wireHolding(4));
    EXPECT_EQ(bit.GetState(), (wireHolding(4) >> 3) & 1);
    EXPECT_EQ(value.request.data[0], wireHolding(9));
    EXPECT_EQ(twin.request.data[0], wireHolding(9));
    EXPECT_EQ(bar.request.data[0], wireInput(19));
    EXPECT_EQ(dial.request.data[1], wireHolding(30));
    EXPECT_EQ(names.request.data[0], wireHolding(39));
    EXPECT_EQ(trend.pens[1].samples.back(), float(wireInput(49)));
    EXPECT_EQ(trend.pens[0].samples.size(), 0u);
    for (auto& item : CFormItems::Of(*doc)->items)
        EXPECT_EQ(item->dirty, item->type == 1 ? 0 : 1) << item->type;

    // The connection goes: nothing can be queued and every item keeps its value.
    app.DisconnectByName("tcp");
    ASSERT_TRUE(PumpUntil([&] { return !app.IsConnectionOpen("tcp"); }));
    EXPECT_EQ(FormPoll::Step(*doc), 0);
    Pump(100);
    EXPECT_EQ(value.request.result, 0);
    EXPECT_EQ(value.request.data[0], wireHolding(9));
    EXPECT_EQ(coil.GetState(), 1);
    EXPECT_EQ(trend.pens[1].samples.size(), 1u);
}

// With a span of 1 minute over 7 points the period is 8571 ms: at a scan rate
// of 1000 ms the pens are sampled at every 9th tick, one sample each.
TEST_F(FormPollTest, ATrendSamplesOncePerPeriodRoundedUpToTicks)
{
    auto& trend = Add<CMMI_TrendItem>(*doc, 7, 0, 0);
    trend.timeSpan = 1;
    trend.maxPoints = 7;
    trend.countdown = trend.SamplePeriod();
    ASSERT_EQ(trend.countdown, 8571);
    trend.pens[0].enabled = 1;
    trend.pens[0].request.connectionName = "tcp";
    trend.pens[0].request.address = 3;
    std::vector<int> due;
    for (int tick = 1; tick <= 27; ++tick) {
        if (FormPoll::Step(*doc) > 0)
            due.push_back(tick);
        const size_t want = due.size();
        ASSERT_TRUE(PumpUntil([&] { return trend.pens[0].samples.size() == want; })) << tick;
    }
    EXPECT_EQ(due, (std::vector<int>{9, 18, 27}));
    EXPECT_EQ(trend.pens[0].samples.size(), 3u);
    EXPECT_EQ(trend.pens[0].samples.front(), float(wireHolding(2)));
}

TEST(FormTrend, KeepsMaxPointsNewestSamplesAndFailedRepliesSampleZero)
{
    CMMI_TrendItem trend;
    trend.maxPoints = 3;
    CModbusMsg reply(trend.pens[2].request);
    reply.result = 0;
    for (uint16_t v : {10, 20, 30, 40}) {
        reply.data[0] = v;
        trend.TakeSample(2, reply);
    }
    EXPECT_EQ(trend.pens[2].samples, (std::deque<float>{20, 30, 40}));
    reply.result = ResultCode::NotConnected;
    trend.dirty = 0;
    trend.TakeSample(2, reply);
    EXPECT_EQ(trend.pens[2].samples, (std::deque<float>{30, 40, 0}));
    EXPECT_EQ(trend.dirty, 1);
    // 10 s over 100 points at a 1000 ms scan: due at every tick.
    trend.timeSpan = 10;
    trend.spanInSeconds = 1;
    trend.maxPoints = 100;
    trend.countdown = trend.SamplePeriod();
    for (int tick = 0; tick < 5; ++tick)
        EXPECT_TRUE(trend.Tick(1000));
    // Extreme stored rates and countdowns neither overflow nor stall.
    trend.countdown = INT32_MIN;
    EXPECT_TRUE(trend.Tick(INT32_MAX));
    trend.countdown = INT32_MAX;
    EXPECT_FALSE(trend.Tick(INT32_MIN));
    EXPECT_EQ(trend.countdown, INT32_MAX);
}

// Replies are routed by owner, kind, slave, function, start and quantity (and
// connection for kind 6); each of these alone keeps a reply from an item. A
// reply that repeats what the item holds does not mark it for drawing.
TEST(FormRouting, MatchesEveryFieldAndMarksOnlyWhatChanged)
{
    CFormItems list;
    auto& item =
        dynamic_cast<CMMI_RegisterItem&>(*list.items.emplace_back(ItemFactory::Create(3, LogFont::DisplayDefault())));
    CModbusMsg& r = item.request;
    r.connectionName = "tcp";
    r.ownerId = 7;
    r.node = 2;
    r.function = 3;
    r.address = 10;
    r.quantity = 2;
    struct Case
    {
        const char* name;
        std::function<void(CModbusMsg&)> change;
        bool taken;
        bool dirty;
    };
    const Case cases[] = {
        {"first reply", [](CModbusMsg&) {}, true, true},
        {"same again", [](CModbusMsg&) {}, true, false},
        {"word 1 changed", [](CModbusMsg& m) { m.data[1] = 9; }, true, true},
        {"word 2 beyond the quantity", [](CModbusMsg& m) { m.data[2] = 9; }, true, false},
        {"result changed", [](CModbusMsg& m) { m.result = 258; }, true, true},
        {"other owner", [](CModbusMsg& m) { m.ownerId = 8; }, false, false},
        {"other kind", [](CModbusMsg& m) { m.kind = RequestKind::TrendSample; }, false, false},
        {"other slave", [](CModbusMsg& m) { m.node = 3; }, false, false},
        {"other function", [](CModbusMsg& m) { m.function = 4; }, false, false},
        {"other start", [](CModbusMsg& m) { m.address = 11; }, false, false},
        {"other quantity", [](CModbusMsg& m) { m.quantity = 1; }, false, false},
        {"other connection", [](CModbusMsg& m) { m.connectionName = "tcp2"; }, false, false},
    };
    CModbusMsg base(r);
    base.result = 0;
    base.data[0] = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CModbusMsg reply(base);
        c.change(reply);
        reply.data[3] = 0xEE;
        item.dirty = 0;
        const CModbusMsg before(r);
        list.RouteReply(reply);
        EXPECT_EQ(item.dirty, c.dirty ? 1 : 0);
        if (c.taken) {
            EXPECT_EQ(r.result, reply.result);
            EXPECT_EQ(r.data[1], reply.data[1]);
            base = reply; // what the item now holds
        } else {
            EXPECT_EQ(r.data, before.data);
            EXPECT_EQ(r.result, before.result);
        }
    }
}
