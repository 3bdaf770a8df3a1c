// The real poll interval: a window whose polls come back more slowly than its
// scan rate (the link's delay between polls, other windows on the link) says
// so in its definition pane, and stops saying it once it keeps its rate.
// Against kvsim over TCP.
#include "writes/test_ui_writes_support.h"

#include "common/LogFont.h"
#include "forms/CFormItems.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/ItemFactory.h"
#include "forms/ItemType.h"
#include "peers/PeerFixture.h"
#include "scan/PollPace.h"
#include "scan/ValueFormat.h"
#include "scan/ui/CPointView.h"

#include <QLabel>
#include <QRegularExpression>

namespace {
using kvpeers::Kvsim;

TEST(PollPace, TheShortestOfTheLastIntervalsAgainstTheRate)
{
    struct Case
    {
        const char* what;
        std::vector<int64_t> replies; // ms
        int32_t rate;
        int32_t interval;
        bool slow;
    } const cases[] = {
        {"too few replies", {0, 300, 600, 900}, 100, 0, false},
        {"every 300 ms at 100", {0, 300, 600, 900, 1200}, 100, 300, true},
        {"at its rate", {0, 100, 201, 300, 402}, 100, 99, false},
        {"one long gap is no slow window", {0, 100, 5000, 5100, 5200}, 100, 100, false},
        {"a tick late by a little", {0, 125, 250, 375, 500}, 100, 125, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PollPace pace;
        for (int64_t t : c.replies)
            pace.Reply(t, c.rate);
        EXPECT_EQ(pace.IntervalMs(), c.interval);
        EXPECT_EQ(pace.FallsShort(), c.slow);
        EXPECT_EQ(pace.Note(250).isEmpty(), !c.slow);
    }
    // A new rate starts the count again.
    PollPace pace;
    for (int64_t t : {0, 300, 600, 900, 1200})
        pace.Reply(t, 100);
    pace.Reply(1500, 1000);
    EXPECT_FALSE(pace.FallsShort());
    EXPECT_EQ(pace.IntervalMs(), 0);
}

TEST(PollPaceOnAWindow, ThePaneShowsTheRealIntervalWhileTheDelayBetweenPollsStretchesIt)
{
    Kvsim sim({"--tcp", "0", "--control", "0"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    kvwrites::MessageLog log;
    CMainFrame frame;
    frame.show();
    frame.Core().SetPollDelay(250);
    ASSERT_NE(kvwrites::Open(frame, kvwrites::Tcp("sim", sim.port())), nullptr);
    CChildFrame* f = kvwrites::Window(frame, 3, 1, 10, DisplayFormat::Unsigned); // scan rate 100 ms
    CPointView* pane = f->PointView();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(kvui::WaitUntil([&] { return !pane->NoteText().isEmpty(); }, 8000));
    const QRegularExpression shown(
        QStringLiteral("^Polls every (\\d+) ms, not 100: the link waits 250 ms between polls$"));
    const QRegularExpressionMatch m = shown.match(pane->NoteText());
    ASSERT_TRUE(m.hasMatch()) << pane->NoteText().toStdString();
    EXPECT_GE(m.captured(1).toInt(), 200); // twice the rate and more

    // Without the delay the window keeps its rate and the note goes.
    frame.Core().SetPollDelay(0);
    EXPECT_TRUE(kvui::WaitUntil([&] { return pane->NoteText().isEmpty(); }, 8000)) << pane->NoteText().toStdString();
    EXPECT_TRUE(log.messages.empty());
    frame.Core().SetPollDelay(250);
}
// A form on the same link: a line under it says how often it really polls.
TEST(PollPaceOnAWindow, AFormSaysSoUnderItsItems)
{
    Kvsim sim({"--tcp", "0", "--control", "0"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    kvwrites::MessageLog log;
    CMainFrame frame;
    frame.show();
    frame.Core().SetPollDelay(250);
    ASSERT_NE(kvwrites::Open(frame, kvwrites::Tcp("sim", sim.port())), nullptr);
    frame.Action(CMainFrame::ID_FORM_CREATE)->trigger();
    ASSERT_EQ(frame.Frames().size(), 1);
    CChildFrame* f = frame.Frames()[0];
    auto item = ItemFactory::Create(ItemType::Register, LogFont::DisplayDefault());
    auto& value = dynamic_cast<CMMI_RegisterItem&>(*item);
    value.rect = {10, 10, 120, 40};
    value.request.connectionName = "sim";
    value.request.node = 1;
    value.request.function = 3;
    value.request.address = 1;
    value.request.quantity = 1;
    CFormItems::Of(*f->Document())->items.push_back(std::move(item));
    f->Document()->Poll().SetScanRate(100);
    emit f->Document()->updateViews(CKestrov64Doc::HintScanRate);
    auto* note = f->findChild<QLabel*>(QStringLiteral("paceNote"));
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(kvui::WaitUntil([&] { return note->isVisible(); }, 8000));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Polls every \\d+ ms, not 100: the link waits 250 ms between polls$"))
            .match(note->text())
            .hasMatch())
        << note->text().toStdString();
    frame.Core().SetPollDelay(0);
    EXPECT_TRUE(kvui::WaitUntil([&] { return !note->isVisible(); }, 8000)) << note->text().toStdString();
    frame.Core().SetPollDelay(250);
    f->SetModified(false);
    EXPECT_TRUE(log.messages.empty());
}
} // namespace
