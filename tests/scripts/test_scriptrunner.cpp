// The runner's steps, loops, counters, texts and failure log, driven through
// its seam: the frames it hands out are recorded, replies are handed in.
#include "link/ResultText.h"
#include "link/test_connect_support.h"
#include "scripts/Framing.h"
#include "scripts/ScriptReader.h"
#include "scripts/ScriptRunner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::PumpUntil;

// Appends the CRC low byte first, the order in which Modbus RTU sends it. The frame is taken by
// value, so the caller's bytes stay as they are.
Bytes Crc(Bytes b)
{
    const uint16_t crc = Framing::Crc16(b.data(), b.size());
    b.push_back(uint8_t(crc));
    b.push_back(uint8_t(crc >> 8));
    return b;
}

// E1, E2, E3 read one register each at addresses 1, 2, 3 expecting 1, 2, 3.
const char* kThree = "// three reads\n"
                     "E1,1,3,1,1,1,\n"
                     "E2,1,3,2,1,2,\n"
                     "E3,1,3,3,1,3,\n"
                     "END\n";

// A good reply of node 1 to a read of one register. The high byte is fixed at 0, so value must lie
// in 0 to 255.
Bytes Reply(int value)
{
    return Crc({1, 3, 2, 0, uint8_t(value)});
}

// Puts a runner between a recorded link and a recorded report: frames handed out land in sent,
// finished steps in steps, and a test plays the other side by calling ReplyArrived. The runner is
// built on the reader, so reader has to be declared before it. The callbacks capture this, so a
// harness must stay where it was made.
struct Harness
{
    // The sending callback returns refuseWith: 0 accepts the frame, another value refuses it with
    // that result code. The frame is recorded in both cases.
    explicit Harness(const char* script, Framing framing = Framing(Framing::Kind::Rtu))
        : reader(framing), runner(reader, [this](const uint8_t* f, int n) {
              sent.emplace_back(f, f + n);
              return refuseWith;
          })
    {
        // The script must be in the reader before Open, which reads and shows the first entry.
        reader.SetText(script);
        QObject::connect(&runner, &ScriptRunner::stepReported,
                         [this](const ScriptRunner::Step& s) { steps.push_back(s); });
        // A fixed time makes the log's time line predictable: 13:04:05.
        runner.SetClock([] { return QTime(13, 4, 5); });
    }
    void Open(ScriptRunner::Options o = {})
    {
        // A delay of exactly 2000 is taken as not chosen and becomes 0, so that steps follow
        // without waiting. Other values pass through.
        o.stepDelay = o.stepDelay == 2000 ? 0 : o.stepDelay;
        runner.Open(o);
    }
    // Answers the last frame with the value its address asks for (address a reads a).
    void Answer()
    {
        // This assertion needs a function returning void; it leaves Answer but not the calling
        // test.
        ASSERT_FALSE(sent.empty());
        const Bytes& f = sent.back();
        // Byte 3 is the low byte of the address counted from 0. A read of address 2 carries 1
        // there, so the reply holds 2. This works on binary frames, not on ASCII ones.
        const Bytes r = Reply(f[3] + 1);
        // The call may send the next frame at once and grow sent, which can leave f dangling. The
        // reply is a copy of its own, and f is not used afterwards.
        runner.ReplyArrived(0, r.data(), int(r.size()));
    }
    // One string per finished step, in order: + for passed, - for every other result, with reason
    // and kind of failure left to the tests.
    std::vector<std::string> Descriptions() const
    {
        std::vector<std::string> out;
        for (const auto& s : steps)
            out.push_back(s.description.toStdString() + (s.result == StepResult::Passed ? "+" : "-"));
        return out;
    }

    ScriptReader reader;
    ScriptRunner runner;
    std::vector<Bytes> sent;
    std::vector<ScriptRunner::Step> steps;
    int refuseWith = 0;
};

using V = std::vector<std::string>;

// Settings for a loop of count passes; a delay of 0 also switches the delay off.
ScriptRunner::LoopSettings Counted(int count, int delay = 0)
{
    ScriptRunner::LoopSettings s;
    s.continuous = false;
    s.count = count;
    s.delayOn = delay > 0;
    s.delay = delay;
    return s;
}

TEST(ScriptRunner, BeginSendsTheEntryReadAtOpening)
{
    // The comment line counts, so E1 is entry 2 in the title.
    Harness h(kThree);
    h.Open();
    const auto& d = h.runner.display();
    EXPECT_EQ(d.title, QStringLiteral("Test Script (Entry #2)"));
    EXPECT_EQ(d.nextText, QStringLiteral("Begin"));
    EXPECT_EQ(d.loopText, QStringLiteral("Loop"));
    EXPECT_TRUE(d.nextEnabled);
    EXPECT_EQ(d.description, QByteArray("E1"));
    // Both frames are already built and shown at opening, while sent stays empty until Begin.
    EXPECT_EQ(d.outputString, QByteArray("01,03,00,00,00,01,84,0A"));
    EXPECT_EQ(d.expectedString, QByteArray("01,03,02,00,01,79,84"));
    EXPECT_TRUE(h.sent.empty());
    h.runner.Next();
    ASSERT_EQ(h.sent.size(), 1u);
    EXPECT_EQ(h.sent[0], Crc({1, 3, 0, 0, 0, 1}));
    EXPECT_EQ(d.nextText, QStringLiteral("Next"));
    EXPECT_TRUE(h.runner.waitingReply());
    h.runner.Next(); // ignored while waiting
    EXPECT_EQ(h.sent.size(), 1u);
    h.Answer();
    EXPECT_EQ(d.inputString, QByteArray("01,03,02,00,01,79,84"));
    EXPECT_EQ(d.status, QByteArray("\r\nE1\r\n     TEST -- PASSED!"));
    EXPECT_EQ(h.runner.passedCount(), 1);
    EXPECT_TRUE(d.passedLabel.isEmpty()); // counts are shown while looping
    h.runner.Next();
    EXPECT_EQ(d.title, QStringLiteral("Test Script (Entry #3)"));
    // Moving to the next entry clears what the last step showed, so an old verdict does not stand
    // beside a new request.
    EXPECT_TRUE(d.inputString.isEmpty());
    EXPECT_TRUE(d.status.isEmpty());
    // The reply is well formed and its CRC is right; it fails because E2 expects 2 and gets 9.
    const Bytes wrong = Reply(9);
    h.runner.ReplyArrived(0, wrong.data(), int(wrong.size()));
    EXPECT_EQ(d.status, QByteArray("\r\nE2\r\n     TEST -- FAILED!\r\n     (UNEXPECTED RESPONSE)"));
    EXPECT_EQ(h.runner.failedCount(), 1);
    // Next steps over the end line.
    h.runner.Next();
    h.Answer();
    h.runner.Next();
    h.Answer();
    EXPECT_EQ(h.Descriptions(), V({"E1+", "E2-", "E3+", "E1+"}));
}

TEST(ScriptRunner, AnInvalidFirstEntryIsReportedOnBeginAndNothingIsSent)
{
    // Function 99 already fails to parse when the script is opened, but the failed step is
    // reported on Begin, in place of a send.
    Harness h("Bad,1,99,1,1,,\nE2,1,3,2,1,2,\n");
    h.Open();
    h.runner.Next();
    EXPECT_TRUE(h.sent.empty());
    EXPECT_FALSE(h.runner.waitingReply());
    EXPECT_EQ(h.runner.display().status,
              QByteArray("\r\nBad\r\n     TEST -- FAILED!\r\n     (PARSING ERROR--Unsupported Function)"));
    // The bad line is used up by its report, so this step reads and sends E2.
    h.runner.Next();
    EXPECT_EQ(h.sent.size(), 1u);
}

TEST(ScriptRunner, ACountedLoopAfterBeginRunsToTheEndOfItsLastPass)
{
    // E1 runs by hand before the loop. The rest of that turn, E2 and E3, is then the first pass
    // and a full turn the second, which makes five steps.
    Harness h(kThree);
    h.Open();
    h.runner.Next();
    h.Answer();
    h.steps.clear();
    const ScriptRunner::LoopSettings preset = h.runner.OpenLoopControl();
    EXPECT_TRUE(preset.continuous);
    EXPECT_FALSE(preset.delayOn); // the harness opened with delay 0
    EXPECT_TRUE(h.runner.StartLoop(Counted(2)));
    EXPECT_EQ(h.runner.display().loopText, QStringLiteral("Stop"));
    EXPECT_FALSE(h.runner.display().nextEnabled);
    // The bound of 10 ends the test with a failed expectation, not a hang, if the loop does not
    // stop.
    for (int i = 0; i < 10 && h.runner.waitingReply(); ++i)
        h.Answer(); // every reply starts the next step at once (no delay)
    EXPECT_FALSE(h.runner.looping());
    EXPECT_EQ(h.Descriptions(), V({"E2+", "E3+", "E1+", "E2+", "E3+"}));
    // The count holds the five looped steps; the E1 passed before them is gone because opening the
    // loop control sets the counters to 0.
    EXPECT_EQ(h.runner.passedCount(), 5);
    EXPECT_EQ(h.runner.display().loopText, QStringLiteral("Loop"));
    EXPECT_TRUE(h.runner.display().nextEnabled);
    EXPECT_TRUE(h.runner.display().passedLabel.isEmpty());
}

TEST(ScriptRunner, LoopBeforeBeginStartsWithTheFirstEntry)
{
    Harness h(kThree);
    h.Open();
    h.runner.OpenLoopControl();
    // With no Begin before it, the loop sends the entry read at opening and does not skip it, so
    // one pass covers E1 to E3.
    h.runner.StartLoop(Counted(1));
    for (int i = 0; i < 10 && h.runner.waitingReply(); ++i)
        h.Answer();
    EXPECT_EQ(h.Descriptions(), V({"E1+", "E2+", "E3+"}));
    EXPECT_FALSE(h.runner.looping());
}

TEST(ScriptRunner, CountersShowWhileLoopingAndStopClearsThem)
{
    Harness h(kThree);
    h.Open();
    h.runner.OpenLoopControl();
    ScriptRunner::LoopSettings s;
    s.continuous = true;
    h.runner.StartLoop(s);
    h.Answer();
    // A wrong value for E2 counts as a failure but does not stop the loop: E3 is sent right after
    // it.
    const Bytes wrong = Reply(7);
    h.runner.ReplyArrived(0, wrong.data(), int(wrong.size()));
    EXPECT_EQ(h.runner.display().passedLabel, QStringLiteral("Passed: 1"));
    EXPECT_EQ(h.runner.display().failedLabel, QStringLiteral("Failed: 1"));
    ASSERT_TRUE(h.runner.waitingReply());
    // Stop comes while E3 is waiting for its reply. The labels go at once, but the step is not cut
    // off.
    h.runner.Stop();
    EXPECT_TRUE(h.runner.display().passedLabel.isEmpty());
    EXPECT_EQ(h.runner.display().loopText, QStringLiteral("Loop"));
    h.Answer(); // the step in flight still ends, and nothing follows
    EXPECT_FALSE(h.runner.waitingReply());
    // The frames are E1, E2 and E3; the late reply to E3 did not start a fourth.
    EXPECT_EQ(h.sent.size(), 3u);
    // A new loop starts its counts at 0.
    h.runner.OpenLoopControl();
    EXPECT_EQ(h.runner.passedCount(), 0);
    EXPECT_EQ(h.runner.failedCount(), 0);
}

TEST(ScriptRunner, ContinuousLoopWithADelayWrapsPastTheEndLine)
{
    Harness h(kThree);
    h.Open();
    h.runner.OpenLoopControl();
    ScriptRunner::LoopSettings s;
    s.continuous = true;
    s.delayOn = true;
    s.delay = 50;
    h.runner.StartLoop(s);
    QElapsedTimer clock;
    clock.start();
    // The first frame goes out without a delay, so reaching five takes four answers and four
    // waits.
    while (h.sent.size() < 5) {
        h.Answer();
        // With a delay on, a reply ends the step but the next one starts from a timer, which runs
        // while events are pumped.
        EXPECT_FALSE(h.runner.waitingReply());
        ASSERT_TRUE(PumpUntil([&] { return h.runner.waitingReply(); }, 2000));
    }
    // Four waits of 50 ms make 200; the 10 ms taken off allow for timers that fire a little early.
    EXPECT_GE(clock.elapsed(), 4 * 50 - 10);
    EXPECT_EQ(h.Descriptions(), V({"E1+", "E2+", "E3+", "E1+"}));
    EXPECT_EQ(h.steps[2].pass, 1); // passes are told apart in endless loops too
    EXPECT_EQ(h.steps[3].pass, 2);
    h.runner.Stop();
}

TEST(ScriptRunner, EveryParseFailureInALoopIsAFailedStepAndTheLoopGoesOn)
{
    // Before: in a counted loop such entries ended a pass unreported, and a
    // loop stalled after one.
    const QByteArray longLine = "Long," + QByteArray(1100, '1') + ",\n";
    // Two bad lines stand next to each other, so the loop must get from one failure to the next
    // with no reply in between to drive it.
    const QByteArray script = "A,1,3,1,1,1,\nBad,300,3,1,1,,\n" + longLine + "B,1,3,2,1,2,\nEND\n";
    Harness h(script.constData());
    h.Open();
    h.runner.OpenLoopControl();
    h.runner.StartLoop(Counted(2));
    for (int i = 0; i < 20 && h.runner.looping(); ++i) {
        // Steps that sent a frame need an answer. Failed lines send nothing, so the loop moves
        // past them from the event loop, and pumping lasts until a frame waits or the loop has
        // ended.
        if (h.runner.waitingReply())
            h.Answer();
        else
            ASSERT_TRUE(PumpUntil([&] { return h.runner.waitingReply() || !h.runner.looping(); }, 2000));
    }
    EXPECT_FALSE(h.runner.looping());
    ASSERT_EQ(h.Descriptions(), V({"A+", "Bad-", "Long-", "B+", "A+", "Bad-", "Long-", "B+"}));
    EXPECT_EQ(h.steps[1].reason, QStringLiteral("PARSING ERROR--Invalid Node Address"));
    EXPECT_EQ(h.steps[2].reason, QStringLiteral("PARSING ERROR--Script Entry Overrun"));
    EXPECT_EQ(h.steps[3].pass, 1);
    EXPECT_EQ(h.steps[4].pass, 2);
    EXPECT_EQ(h.steps[7].pass, 2);
    // Two bad lines in each of two passes.
    EXPECT_EQ(h.runner.failedCount(), 4);
}

TEST(ScriptRunner, ARefusedRequestFailsAtOnceAndEndsTheLoop)
{
    Harness h(kThree);
    // From here on the link refuses each frame at the moment it is sent, so no reply will follow.
    h.refuseWith = ResultCode::NotConnected;
    h.Open();
    h.runner.Next();
    EXPECT_FALSE(h.runner.waitingReply());
    EXPECT_EQ(h.runner.display().status,
              QByteArray("\r\nE1\r\n     TEST -- FAILED!\r\n     (LINK ERROR--") + ResultText(266).toLatin1() + ")");
    h.runner.OpenLoopControl();
    h.runner.StartLoop(Counted(3));
    EXPECT_FALSE(h.runner.looping());
    // The loop picks up at E2 after the single step and ends there. Without that stop, three
    // passes over a dead link would add a row of equal failures.
    EXPECT_EQ(h.Descriptions(), V({"E1-", "E2-"}));
    h.refuseWith = 0;
    // A refusal leaves the runner usable: once the link accepts frames again, the next step is
    // sent and waits.
    h.runner.Next();
    EXPECT_TRUE(h.runner.waitingReply());
}

TEST(ScriptRunner, NoResponseStepsPassOnSilenceButNotOnADownLink)
{
    Harness h("Quiet,1,3,1,1,,R\n");
    h.Open();
    h.runner.Next();
    // A timeout is the silence that control R asks for, so the step passes.
    h.runner.ReplyArrived(ResultCode::Timeout, nullptr, 0);
    EXPECT_EQ(h.Descriptions(), V({"Quiet+"}));
    h.runner.Next();
    // Nothing arrived here either, but the code says the link is down, which proves nothing about
    // the node's silence.
    h.runner.ReplyArrived(ResultCode::ServerNotAvailable, nullptr, 0);
    EXPECT_EQ(h.Descriptions(), V({"Quiet+", "Quiet-"}));
    EXPECT_EQ(h.steps[1].reason, QStringLiteral("LINK ERROR--") + ResultText(269));
    // A reply to a no-reply step fails it.
    h.runner.Next();
    // Even a correct answer to the read fails the step, because its arrival is what counts.
    const Bytes r = Reply(0);
    h.runner.ReplyArrived(0, r.data(), int(r.size()));
    EXPECT_EQ(h.steps.back().result, StepResult::UnexpectedResponse);
}

TEST(ScriptRunner, BadChecksumGoesOutAlteredAndIsShownSo)
{
    Harness h("Bent,1,3,1,2,,C\n");
    h.Open();
    h.runner.Next();
    // The frame as built ends in C4 0B; the last byte goes out one higher, as 0C.
    EXPECT_EQ(h.sent[0], Bytes({1, 3, 0, 0, 0, 2, 0xC4, 0x0C}));
    EXPECT_EQ(h.runner.display().outputString, QByteArray("01,03,00,00,00,02,C4,0C"));
    EXPECT_EQ(h.runner.display().expected, QByteArray("No Response Expected"));
    EXPECT_EQ(h.runner.display().controlCode, QStringLiteral("C"));
    // Each send alters the frame as built, not the one altered before.
    h.runner.ReplyArrived(ResultCode::Timeout, nullptr, 0);
    h.runner.Next();
    // Altering the stored frame in place would send 0D the second time.
    EXPECT_EQ(h.sent[1], h.sent[0]);
    Harness a("Bent,1,3,1,2,,C\n", Framing(Framing::Kind::Ascii));
    a.Open();
    a.runner.Next();
    const std::string sent(a.sent[0].begin(), a.sent[0].end());
    // In ASCII the check characters before the line end change, FA to FB, and the CR LF stays
    // intact. The display shows the frame as text and not as a byte list.
    EXPECT_EQ(sent, ":010300000002FB\r\n");
    EXPECT_EQ(a.runner.display().outputString, QByteArray(":010300000002FB\r\n"));
}

TEST(ScriptRunner, EntryTexts)
{
    struct Shown
    {
        const char* line;
        const char* label;
        const char* address;
        const char* quantity;
        const char* control;
        const char* expected;
        const char* data;
    };
    // The columns after the line are label, address, quantity, control code, expected and data.
    // Numbers show in decimal, so 0x10 becomes 16. A control code other than a tolerance replaces
    // the expected fields with a sentence, and exception digits show as E01 to E06.
    const Shown cases[] = {
        {"d,1,8,12,,7,", "SubFunc", "12", "", "", "7", ""},
        {"i,1,17,1,2,3,", "Address", "", "", "", "1,2,3", ""},
        {"x,1,67,-4,3,5,", "Address", "-4", "3", "", "5", ""},
        {"c,1,5,0x10,,1,R", "Address", "16", "", "R", "No Response Expected", "1"},
        {"w,1,16,5,3,1,2,D", "Address", "5", "3", "D", "Ignore Actual Data (Confirm Quantity Only)", "1,2"},
        {"r,1,4,1,2,5,%12", "Address", "1", "2", "%12", "5", ""},
        {"r,1,0,1,2,5,1", "Address", "1", "", "E01", "Exception 01 Response", ""},
        {"r,1,1,1,2,5,6", "Address", "1", "2", "E06", "Exception 06 Response", ""},
        {"r,1,2,1,2,5,4", "Address", "1", "2", "E04", "Exception 04 Response", ""},
    };
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.line);
        Harness h(c.line);
        h.Open();
        const auto& d = h.runner.display();
        EXPECT_EQ(d.addressLabel, QString::fromLatin1(c.label));
        EXPECT_EQ(d.address, QString::fromLatin1(c.address));
        EXPECT_EQ(d.quantity, QString::fromLatin1(c.quantity));
        EXPECT_EQ(d.controlCode, QString::fromLatin1(c.control));
        EXPECT_EQ(d.expected, QByteArray(c.expected));
        EXPECT_EQ(d.data, QByteArray(c.data));
    }
    // Decimal lists when the document shows Unsigned Decimal or Integer.
    Harness h("r,1,3,1,2,,");
    ScriptRunner::Options o;
    o.showHex = false;
    h.Open(o);
    // The CRC bytes C4 and 0B read 196 and 11 in decimal.
    EXPECT_EQ(h.runner.display().outputString, QByteArray("1,3,0,0,0,2,196,11"));
}

TEST(ScriptRunner, TheFailureLogByteForByte)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("fail.txt"));
    // One entry passes and two fail in different ways. The failing two also cover both forms of
    // the description line, with SubFunction for function 8 and Address for function 5.
    Harness h("Good,1,3,1,1,1,\n"
              "Diag,1,8,1,,5,\n"
              "Coil,1,5,0x20,,1,\n"
              "END\n");
    h.Open();
    h.runner.OpenLoopControl();
    ScriptRunner::LoopSettings s = Counted(1);
    s.logErrors = true;
    s.logFile = log;
    ASSERT_TRUE(h.runner.StartLoop(s));
    h.Answer(); // passes: nothing logged
    // The entry expects the data 5 and gets 6, under a valid CRC.
    const Bytes diag = Crc({1, 8, 0, 1, 0, 6});
    h.runner.ReplyArrived(0, diag.data(), int(diag.size()));
    // A timeout with a reply expected is logged as an unexpected response with an empty actual
    // buffer, not as a link error.
    h.runner.ReplyArrived(ResultCode::Timeout, nullptr, 0);
    EXPECT_FALSE(h.runner.looping());
    h.runner.Close();
    QFile file(log);
    // Opened without text mode, so line ends are compared as they were written, including the
    // extra LF that closes a record.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray expected = "13:04:05\r\n"
                                "\r\nDiag\r\n     TEST -- FAILED!\r\n     (UNEXPECTED RESPONSE)\r\n"
                                "Script Entry: Node = 1   Function = 8  SubFunction = 1   \r\n"
                                "Control Code = \r\n"
                                "Command Data = \r\n"
                                "Expected Data = 5\r\n"
                                "Output Buffer = 01,08,00,01,00,00,B1,CB\r\n"
                                "Expected Rcv Buffer = 01,08,00,01,00,05,71,C8\r\n"
                                "  Actual Rcv Buffer = 01,08,00,01,00,06,31,C9\r\n\n"
                                "13:04:05\r\n"
                                "\r\nCoil\r\n     TEST -- FAILED!\r\n     (UNEXPECTED RESPONSE)\r\n"
                                "Script Entry: Node = 1   Function = 5  Address = 32   \r\n"
                                "Control Code = \r\n"
                                "Command Data = 1\r\n"
                                "Expected Data = \r\n"
                                "Output Buffer = 01,05,00,1F,FF,00,BD,FC\r\n"
                                "Expected Rcv Buffer = 01,05,00,1F,FF,00,BD,FC\r\n"
                                "  Actual Rcv Buffer = \r\n\n";
    EXPECT_EQ(file.readAll().toStdString(), expected.toStdString());
}

TEST(ScriptRunner, TheLogOfAParseFailureDescribesTheFailingLine)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("fail.txt"));
    // A quantity of 0 makes the second line fail after its node, function and address have been
    // read, so the log can still show them.
    Harness h("Good,1,3,1,1,1,\nBad,1,3,7,0,,\nEND\n");
    h.Open();
    h.runner.OpenLoopControl();
    ScriptRunner::LoopSettings s = Counted(1);
    s.logErrors = true;
    s.logFile = log;
    h.runner.StartLoop(s);
    h.Answer();
    // The bad line waits for no reply; the loop gets past it and to the end line while events are
    // pumped.
    EXPECT_TRUE(PumpUntil([&] { return !h.runner.looping(); }, 2000));
    h.runner.Close();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\r\nBad\r\n     TEST -- FAILED!\r\n     (PARSING ERROR--Invalid data Length, (0))\r\n"
                              "Script Entry: Node = 1   Function = 3  Address = 7   Quantity = 0\r\n"))
        << text.toStdString();
    // The record must describe the line that failed, not the last entry that was sent.
    EXPECT_FALSE(text.contains("Good"));
}

TEST(ScriptRunner, TheSameLogNameKeepsAppendingANewOneStartsEmpty)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("a.txt"));
    const QString second = dir.filePath(QStringLiteral("b.txt"));
    {
        // The inner scope closes this file before the runner opens the same name.
        QFile old(second);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents\n");
    }
    Harness h("F,1,3,1,1,1,R\nEND\n");
    h.Open();
    ScriptRunner::LoopSettings s = Counted(1);
    s.logErrors = true;
    s.logFile = first;
    // One pass of one step that fails, so each run adds one record. The settings are captured by
    // reference, so a change to s.logFile between runs takes effect.
    const auto runOnce = [&] {
        h.runner.OpenLoopControl();
        EXPECT_TRUE(h.runner.StartLoop(s));
        h.Answer(); // a reply to a no-reply step: fails
        EXPECT_FALSE(h.runner.looping());
    };
    runOnce();
    runOnce();
    const auto records = [](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll().count("TEST -- FAILED!");
    };
    // The runner has not been closed, so both records must already have reached the file when
    // their loops ended.
    EXPECT_EQ(records(first), 2);
    s.logFile = second;
    runOnce();
    EXPECT_EQ(records(second), 1);
    QFile f(second);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("old contents"));
    // A log that cannot be made: the loop runs without one.
    s.logFile = dir.filePath(QStringLiteral("no/such/dir/c.txt"));
    h.runner.OpenLoopControl();
    // False means that there is no log, not that the loop failed to start. The last log must not
    // stay in use either, or failures would land under the old name.
    EXPECT_FALSE(h.runner.StartLoop(s));
    EXPECT_TRUE(h.runner.looping());
    EXPECT_FALSE(h.runner.logOpen());
}

TEST(ScriptRunner, ModbusTcpRepliesAreComparedWithoutTheCrcTheLibraryAppends)
{
    Harness h(kThree, Framing(Framing::Kind::Tcp));
    h.Open();
    // Modbus TCP carries no CRC, so the expected frame ends with the register value.
    EXPECT_EQ(h.runner.display().expectedString, QByteArray("01,03,02,00,01"));
    h.runner.Next();
    h.Answer(); // as the library delivers it: with a CRC
    EXPECT_EQ(h.Descriptions(), V({"E1+"}));
    // The appended CRC is dropped from the display as well, so the two shown frames can be
    // compared by eye.
    EXPECT_EQ(h.runner.display().inputString, QByteArray("01,03,02,00,01"));
}

TEST(ScriptRunner, AReplyHandedBackWhileSendingDoesNotRecurse)
{
    // A link that finishes every request at once, inside the send.
    ScriptReader reader;
    reader.SetText(kThree);
    // The callback needs the runner that is being constructed with it, so it goes through a
    // pointer that is set before the first send.
    ScriptRunner* self = nullptr;
    int sends = 0;
    int depth = 0;
    int deepest = 0;
    ScriptRunner runner(reader, [&](const uint8_t*, int) {
        ++sends;
        // Counts sends that are open at the same time. If a reply arriving inside a send started
        // the next step directly, depth would climb with the number of steps and use up the stack.
        deepest = std::max(deepest, ++depth);
        // Sends run through E1, E2 and E3 in turn, so the values must go 1, 2, 3, 1 and so on; a
        // remainder of 0 stands for E3.
        const Bytes r = Reply(sends % 3 == 0 ? 3 : sends % 3);
        self->ReplyArrived(0, r.data(), int(r.size()));
        --depth;
        return 0;
    });
    self = &runner;
    ScriptRunner::Options o;
    o.stepDelay = 0;
    runner.Open(o);
    runner.OpenLoopControl();
    runner.StartLoop(Counted(50));
    // A reply handed back inside a send has its next step put off until the send has returned, so
    // the loop needs pumping to finish.
    ASSERT_TRUE(PumpUntil([&] { return !runner.looping(); }, 10000));
    // 50 passes of three entries.
    EXPECT_EQ(sends, 150);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(runner.passedCount(), 150);
}

} // namespace
