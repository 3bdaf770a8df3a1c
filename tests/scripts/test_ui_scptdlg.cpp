// The Test Script dialog driven as a user does, from Setup > Extended > Run
// Script, against the pymodbus slave over Modbus/TCP, an RTU pty and an ASCII
// pty: one script of reads, writes, an exception reply and no-response steps
// passes and fails exactly where it should, step by step and in a counted
// loop with a failure log; and the Test Loop Control dialog's own rules.
#include "tests/scripts/test_ui_scripts_support.h"

#include "common/ui/ControlId.h"
#include "scan/RequestKind.h"
#include "scan/ValueFormat.h"
#include "scripts/ScriptReader.h"
#include "scripts/ui/CLoopDlg.h"
#include "scripts/ui/CScanScripts.h"
#include "scripts/ui/CScptdlg.h"

#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
using kvscripts::PymodbusSlave;
using kvwrites::MessageLog;
namespace F = DisplayFormat;

// Registers of the slave at wire 0..3 are 1, 4, 7, 10; coils 0..9 are set at
// 0, 3, 6 and 9. The slave answers every unit id; a frame with a broken CRC or
// LRC it drops, so on a serial line that step gets no reply (on Modbus/TCP the
// library replaces the check value and the request goes out sound).
constexpr const char* kScript = "// smoke test of a slave\r\n"
                                "Read regs,1,3,1,4,0x00040001,0x000A0007,\r\n"
                                "Read regs wrong,1,3,1,2,0x00050001,\r\n"
                                "Write reg,1,6,11,,1234,\r\n"
                                "Write regs,1,16,21,3,\\\r\n"
                                ",0x00020001,5,\r\n"
                                "Read coils,1,1,1,10,0x249,\r\n"
                                "Too many regs,1,3,1,126,3\r\n"
                                "Answer not wanted,1,3,1,1,,R\r\n"
                                "Bad checksum,1,3,1,1,,C\r\n"
                                "end\r\n";

// The expected outcome of one script line. A script step passes when what came back matches what
// the line expects, so a step that expects silence passes on a time-out and fails on an answer.
struct Step
{
    const char* description;
    // The result on the two serial links, where the slave drops a frame with a broken check value.
    bool passes;
    // The result on Modbus/TCP. It differs for "Bad checksum" alone: the request goes out sound
    // there, the slave answers, and the unwanted answer fails the step.
    bool passesOnTcp;
};
// Must stay in the order of kScript, since the step test clicks through both side by side. "Read
// regs" passes because each expected value packs two registers, low word first: 0x00040001 is 1
// then 4, 0x000A0007 is 7 then 10. "Read coils" expects 0x249, which is bits 0, 3, 6 and 9. "Too
// many regs" asks for 126 registers, one over the protocol's limit of 125, and expects exception
// code 3.
constexpr Step kSteps[] = {
    {"Read regs", true, true},           {"Read regs wrong", false, false}, {"Write reg", true, true},
    {"Write regs", true, true},          {"Read coils", true, true},        {"Too many regs", true, true},
    {"Answer not wanted", false, false}, {"Bad checksum", true, false},
};

// Reads a control by its numeric id whatever its widget class, trying the three classes the dialog
// uses for text. An id that matches none of them gives a null string.
QString Text(QDialog* d, int id)
{
    if (auto* e = d->findChild<QLineEdit*>(ControlName(id)))
        return e->text();
    if (auto* p = d->findChild<QPlainTextEdit*>(ControlName(id)))
        return p->toPlainText();
    if (auto* l = d->findChild<QLabel*>(ControlName(id)))
        return l->text();
    return {};
}

// Gives null when the dialog has no such button; the tests use the result unchecked, so id must
// name a push button.
QPushButton* Button(QDialog* d, int id)
{
    return d->findChild<QPushButton*>(ControlName(id));
}

enum class Link
{
    Tcp,
    Rtu,
    Ascii
};

// Supplies the last part of each test's name. GoogleTest accepts letters, digits and underscores
// there and needs the names to be unique.
std::string Name(const ::testing::TestParamInfo<Link>& info)
{
    switch (info.param) {
    case Link::Tcp: return "Tcp";
    case Link::Rtu: return "RtuPty";
    case Link::Ascii: return "AsciiPty";
    }
    return "";
}

class ScriptDialogEndToEnd : public ::testing::TestWithParam<Link>
{
protected:
    // The COM number that stands for the pty: TqSetComPort ties it to the pty's path, and the
    // connection is then opened by this number.
    static constexpr int kCom = 12;

    // The order matters: the pty has to exist before the slave can open its far end, and the slave
    // has to be up before the connection is opened and the window sends its first poll.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        scriptPath = dir.filePath(QStringLiteral("smoke.csv"));
        QFile f(scriptPath);
        // Opened without the Text flag, so the CR LF line ends of kScript reach the disk unchanged
        // on every platform.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kScript);
        f.close();
        // Stands in for the file dialog, which would otherwise block the run. The chooser is
        // shared by the whole process, so the old one is kept for TearDown.
        previousChooser = CScanScripts::SetScriptChooser([this](QWidget*) { return scriptPath; });
        if (GetParam() == Link::Tcp) {
            slave.emplace(PymodbusSlave::Kind::Tcp);
        } else {
            pty.emplace();
            ASSERT_TRUE(pty->ok()) << pty->log();
            // The slave takes one end of the pty pair and the program the other, so the two must
            // be given opposite sides.
            slave.emplace(GetParam() == Link::Rtu ? PymodbusSlave::Kind::Rtu : PymodbusSlave::Kind::Ascii,
                          PymodbusSlave::Options{.serialPath = pty->slaveSide()});
            TqSetComPort(kCom, pty->masterSide().c_str());
        }
        ASSERT_TRUE(slave->ok()) << slave->log();
        frame.emplace();
        frame->show();
        // The time-out of 700 bounds how long a step without a reply takes, and stays well under
        // the limits of the waits in the tests. For the serial links, mode 1 is RTU and 0 is
        // ASCII.
        if (GetParam() == Link::Tcp)
            ASSERT_NE(kvwrites::Open(*frame, kvwrites::Tcp("Local", slave->port(), 700)), nullptr);
        else
            ASSERT_NE(
                frame->Core().OpenConnection(kvscripts::Serial("COMM12", kCom, GetParam() == Link::Rtu ? 1 : 0, 700)),
                nullptr);
        // The window polls once and then each minute, so script steps have the line practically to
        // themselves.
        window = kvscripts::QuietWindow(*frame, F::Hex);
        // Waiting for that first poll shows that the link works and keeps its reply from mixing
        // with the first script step.
        ASSERT_TRUE(kvui::WaitUntil([&] { return kvwrites::Polled(window); }));
    }
    void TearDown() override
    {
        // The frame goes first, while the chooser and the COM mapping it was set up with are still
        // in place. The optional would otherwise keep it alive until the fixture is destroyed,
        // after both had been changed.
        frame.reset();
        CScanScripts::SetScriptChooser(previousChooser);
        TqSetComPort(kCom, "");
    }

    // Runs Setup > Extended > Run Script and hands the dialog to drive.
    void RunScript(const std::function<void(CScptdlg*)>& drive)
    {
        // A failed ASSERT inside the lambda leaves just the lambda, so this flag is what tells the
        // outer function that the dialog really came.
        bool driven = false;
        // Must be queued before the action is triggered: trigger() does not return while the modal
        // dialog is open, and the timer fires inside the dialog's own event loop.
        QTimer::singleShot(0, &*frame, [&] {
            auto* d = qobject_cast<CScptdlg*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            driven = true;
            drive(d);
            // Closes the dialog when drive left it open, also after an ASSERT made drive return
            // early. Without this, trigger() below would not return and the test would hang.
            if (d->isVisible())
                d->findChild<QPushButton*>(QStringLiteral("IDOK"))->click(); // "End"
        });
        // Brings the action's enabled state up to date; triggering a disabled QAction does
        // nothing.
        frame->UpdateCommandUi();
        ASSERT_TRUE(frame->Action(CMainFrame::ID_RUN_SCRIPT)->isEnabled());
        frame->Action(CMainFrame::ID_RUN_SCRIPT)->trigger();
        EXPECT_TRUE(driven);
    }

    QTemporaryDir dir;
    QString scriptPath;
    CScanScripts::FileChooser previousChooser;
    std::optional<kvscripts::TapPtyPair> pty;
    std::optional<PymodbusSlave> slave;
    std::optional<CMainFrame> frame;
    // Points into the frame and must not be used after frame.reset().
    CChildFrame* window = nullptr;
    // Collects the message boxes the program raises, so that a test can check for an exact text or
    // for none.
    MessageLog log;
};

// Handles events until the runner has its reply or its time-out. False means the step was still
// open at the limit.
bool Idle(CScptdlg* d)
{
    return kvui::WaitUntil([&] { return !d->Runner().waitingReply(); }, 5000);
}

TEST_P(ScriptDialogEndToEnd, StepsPassAndFailWhereTheyShould)
{
    RunScript([&](CScptdlg* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Test Script (Entry #2)"));
        EXPECT_EQ(Button(d, CScptdlg::kNext)->text(), QStringLiteral("Begin"));
        // The first step is on display before it has been sent. After each click the dialog shows
        // the step just run, not the one to come.
        EXPECT_EQ(Text(d, CScptdlg::kDescription), QStringLiteral("Read regs"));
        int passed = 0;
        int failed = 0;
        for (const Step& step : kSteps) {
            SCOPED_TRACE(step.description);
            Button(d, CScptdlg::kNext)->click();
            ASSERT_TRUE(Idle(d));
            EXPECT_EQ(Text(d, CScptdlg::kDescription), QString::fromLatin1(step.description));
            const QString status = Text(d, CScptdlg::kStatus);
            // The same table serves the three links; the serial ones share a column.
            const bool passes = GetParam() == Link::Tcp ? step.passesOnTcp : step.passes;
            EXPECT_EQ(status.contains(QStringLiteral("TEST -- PASSED!")), passes) << status.toStdString();
            (passes ? passed : failed)++;
            // Checked after every step rather than once at the end, so a miscount is reported
            // under the step that caused it. The totals reach 6 passed and 2 failed on a serial
            // line, 5 and 3 on Modbus/TCP.
            EXPECT_EQ(d->Runner().passedCount(), passed);
            EXPECT_EQ(d->Runner().failedCount(), failed);
            // Here a sound reply arrives with other data: the second register is 4 where the
            // script expects 5. The status has to name that reason and not a time-out.
            if (QString::fromLatin1(step.description) == QStringLiteral("Read regs wrong")) {
                EXPECT_TRUE(status.contains(QStringLiteral("(UNEXPECTED RESPONSE)")));
            }
        }
        EXPECT_EQ(Button(d, CScptdlg::kNext)->text(), QStringLiteral("Next"));
        // The entry display of the last step (function 3, "C").
        EXPECT_EQ(Text(d, CScptdlg::kControl), QStringLiteral("C"));
        // The control letter C makes silence the expected result, which is why this step passes on
        // the serial links.
        EXPECT_EQ(Text(d, CScptdlg::kExpected), QStringLiteral("No Response Expected"));
        EXPECT_EQ(Text(d, CScptdlg::kAddressLabel), QStringLiteral("Address"));
        EXPECT_EQ(Text(d, CScptdlg::kQuantity), QStringLiteral("1"));
        // A binary frame in Hex format is a hex list; ASCII frames are text.
        const QString out = Text(d, CScptdlg::kOutput);
        // Just the start is compared, because an ASCII frame goes on with CR LF. The sound check
        // value is FB: the bytes 01 03 00 00 00 01 add up to 5, and its two's complement is FB.
        if (GetParam() == Link::Ascii) {
            EXPECT_TRUE(out.startsWith(QStringLiteral(":010300000001FC"))) << out.toStdString(); // FB + 1
        } else if (GetParam() == Link::Rtu) {
            EXPECT_EQ(out, QStringLiteral("01,03,00,00,00,01,84,0B")); // 84 0A, high byte + 1
        } else {
            EXPECT_EQ(out, QStringLiteral("01,03,00,00,00,01,84,0A")); // sent sound on Modbus/TCP
        }
        // The step wrapped past the end line: Next starts over at the top.
        Button(d, CScptdlg::kNext)->click();
        // Shows that "end" closes a pass without counting as a step: one more click runs the first
        // entry again.
        ASSERT_TRUE(Idle(d));
        EXPECT_EQ(Text(d, CScptdlg::kDescription), QStringLiteral("Read regs"));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Test Script (Entry #2)"));
    });
    // The write reached the slave (register 11 is wire 10).
    EXPECT_TRUE(log.messages.empty()) << log.Texts().join(QLatin1Char('|')).toStdString();
    // ReadBack asks the slave through its TCP port, which the serial slaves do not have.
    if (GetParam() == Link::Tcp) {
        EXPECT_EQ(kvwrites::ReadBack(slave->port(), 3, 10, 1), std::vector<uint16_t>{1234});
    }
    // Script steps travel in the view's own command record, which keeps the kind of its last use
    // after the dialog has closed.
    EXPECT_EQ(window->ScanView()->commandRequest.kind, RequestKind::ScriptStep);
}

TEST_P(ScriptDialogEndToEnd, CountedLoopLogsExactlyTheFailedSteps)
{
    // Lies in the fixture's temporary folder, so no log of an earlier run can add to the counts
    // below.
    const QString logPath = dir.filePath(QStringLiteral("failures.txt"));
    RunScript([&](CScptdlg* d) {
        // Loop before Begin: one pass from the top, no delay, a log.
        QTimer::singleShot(0, d, [&] {
            // The loop dialog opens on top of the script dialog, so it is the active modal widget
            // by the time this timer fires.
            auto* loop = qobject_cast<CLoopDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(loop, nullptr);
            loop->findChild<QCheckBox*>(ControlName(CLoopDlg::kLogErrors))->setChecked(true);
            loop->findChild<QLineEdit*>(ControlName(CLoopDlg::kFileName))->setText(logPath);
            // With Continuous off the count applies, and the loop ends by itself after one pass.
            loop->findChild<QCheckBox*>(ControlName(CLoopDlg::kContinuous))->setChecked(false);
            loop->findChild<QLineEdit*>(ControlName(CLoopDlg::kCount))->setText(QStringLiteral("1"));
            loop->findChild<QCheckBox*>(ControlName(CLoopDlg::kDelayOn))->setChecked(false);
            loop->accept();
        });
        // What the counters showed while the loop ran (they empty when it ends).
        QString passedShown, failedShown;
        QObject::connect(&d->Runner(), &ScriptRunner::changed, d, [&] {
            // Keeps the last texts seen while looping. Without this test the final change, which
            // empties the labels, would overwrite them.
            if (d->Runner().looping()) {
                passedShown = Text(d, CScptdlg::kPassed);
                failedShown = Text(d, CScptdlg::kFailed);
            }
        });
        // Returns once the loop dialog has been accepted. The loop is then under way but cannot
        // have finished, as replies need the event loop, so the two checks below see the running
        // state.
        Button(d, CScptdlg::kLoop)->click();
        EXPECT_EQ(Button(d, CScptdlg::kLoop)->text(), QStringLiteral("Stop"));
        EXPECT_FALSE(Button(d, CScptdlg::kNext)->isEnabled());
        ASSERT_TRUE(kvui::WaitUntil([&] { return !d->Runner().looping(); }, 20000));
        // Of the eight steps, the wrong value and the unwanted answer fail on every link; "Bad
        // checksum" joins them on Modbus/TCP.
        const int failures = GetParam() == Link::Tcp ? 3 : 2;
        EXPECT_EQ(d->Runner().passedCount(), 8 - failures);
        EXPECT_EQ(d->Runner().failedCount(), failures);
        EXPECT_EQ(passedShown, QStringLiteral("Passed: %1").arg(8 - failures));
        EXPECT_EQ(failedShown, QStringLiteral("Failed: %1").arg(failures));
        // The labels are emptied when the loop ends, while the runner keeps its counts, as checked
        // above.
        EXPECT_EQ(Text(d, CScptdlg::kPassed), QString());
        EXPECT_EQ(Text(d, CScptdlg::kFailed), QString());
        EXPECT_EQ(Button(d, CScptdlg::kLoop)->text(), QStringLiteral("Loop"));
        EXPECT_TRUE(Button(d, CScptdlg::kNext)->isEnabled());
    });
    // Read after the dialog has closed.
    QFile f(logPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    const int failures = GetParam() == Link::Tcp ? 3 : 2;
    EXPECT_EQ(text.count("TEST -- FAILED!"), failures) << text.toStdString();
    // One entry header for each failure means that passed steps leave nothing in the log, not even
    // a header.
    EXPECT_EQ(text.count("Script Entry: Node = "), failures);
    EXPECT_TRUE(text.contains("\r\nRead regs wrong\r\n"));
    EXPECT_TRUE(text.contains("\r\nAnswer not wanted\r\n"));
    EXPECT_EQ(text.contains("\r\nBad checksum\r\n"), GetParam() == Link::Tcp);
    EXPECT_FALSE(text.contains("PASSED"));
    EXPECT_TRUE(log.messages.empty()) << log.Texts().join(QLatin1Char('|')).toStdString();
    // The view polls again once the dialog is gone.
    EXPECT_EQ(CScanScripts::Of(window->ScanView())->loopCount, 1);
    // A delay that is switched off is kept as 0. These settings belong to the view and outlast the
    // dialog.
    EXPECT_EQ(CScanScripts::Of(window->ScanView())->stepDelay, 0);
    EXPECT_EQ(CScanScripts::Of(window->ScanView())->logFileName, logPath);
}

// Runs both tests on each of the three links, six runs in all.
INSTANTIATE_TEST_SUITE_P(Links, ScriptDialogEndToEnd, ::testing::Values(Link::Tcp, Link::Rtu, Link::Ascii), Name);

} // namespace

namespace {

// A window on a Modbus/TCP slave, a script file, and Run Script driven from
// the menu; for the cases that need one link only.
class ScriptDialogOnTcp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(slave.ok()) << slave.log();
        // Written before the frame exists; a test may call WriteScript again later to replace the
        // script.
        WriteScript(kScript);
        // The lambda reads scriptPath when the command runs, not now, so a test can still point it
        // to another file.
        previousChooser = CScanScripts::SetScriptChooser([this](QWidget*) { return scriptPath; });
        frame.emplace();
        frame->show();
        ASSERT_NE(kvwrites::Open(*frame, kvwrites::Tcp("Local", slave.port(), 700)), nullptr);
        window = kvscripts::QuietWindow(*frame, F::Integer);
        ASSERT_TRUE(kvui::WaitUntil([&] { return kvwrites::Polled(window); }));
    }
    void TearDown() override
    {
        frame.reset();
        CScanScripts::SetScriptChooser(previousChooser);
    }
    // Uses the same file name each time; opening for writing drops the old text, and the QFile
    // closes the file as it goes out of scope.
    void WriteScript(const QByteArray& text)
    {
        scriptPath = dir.filePath(QStringLiteral("script.csv"));
        QFile f(scriptPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Runs Run Script; drive gets each modal dialog that opens, in turn.
    QStringList RunScript(std::vector<std::function<void(QDialog*)>> drivers)
    {
        frame->UpdateCommandUi();
        QAction* run = frame->Action(CMainFrame::ID_RUN_SCRIPT);
        EXPECT_TRUE(run->isEnabled());
        // Gives the object names of the dialogs that were driven, in order; the list is empty when
        // none opened.
        return kvwrites::DriveDialogs([run] { run->trigger(); }, std::move(drivers));
    }

    // Declared first and so destroyed last: the slave outlives the frame that is connected to it.
    PymodbusSlave slave{PymodbusSlave::Kind::Tcp};
    QTemporaryDir dir;
    QString scriptPath;
    CScanScripts::FileChooser previousChooser;
    std::optional<CMainFrame> frame;
    CChildFrame* window = nullptr;
    MessageLog log;
};

// The connection closes while the dialog is open: the next step is refused
// by the queue and fails at once with the link's text; nothing waits.
TEST_F(ScriptDialogOnTcp, AStepTheQueueRefusesFailsAtOnce)
{
    const QStringList opened = RunScript({[&](QDialog* dialog) {
        auto* d = qobject_cast<CScptdlg*>(dialog);
        ASSERT_NE(d, nullptr);
        // Integer format: frames as decimal lists.
        EXPECT_EQ(Text(d, CScptdlg::kOutput), QStringLiteral("1,3,0,0,0,4,68,9"));
        // The output box above already showed the first request before Begin, with its CRC bytes
        // 44 09 as 68,9. The link is cut only now, so the dialog itself opened with a valid
        // connection.
        frame->Core().DisconnectByName(QByteArray("Local"));
        Button(d, CScptdlg::kNext)->click();
        // No events are handled between the click and this check, so the refusal must have been
        // reported within the click itself.
        EXPECT_FALSE(d->Runner().waitingReply());
        EXPECT_EQ(d->Runner().failedCount(), 1);
        const QString status = Text(d, CScptdlg::kStatus);
        EXPECT_TRUE(status.contains(QStringLiteral("TEST -- FAILED!"))) << status.toStdString();
        EXPECT_TRUE(status.contains(QStringLiteral("NOT CONNECTED"))) << status.toStdString();
        // A refused step must not leave the dialog locked: the user can press Next again.
        EXPECT_TRUE(Button(d, CScptdlg::kNext)->isEnabled());
        // A loop on a closed link fails its first step and ends.
        QTimer::singleShot(0, d, [] {
            if (auto* loop = qobject_cast<CLoopDlg*>(QApplication::activeModalWidget()))
                loop->accept();
        });
        // The click covers the whole loop here: the loop dialog is accepted, the first step is
        // refused and the loop is over before click() returns.
        Button(d, CScptdlg::kLoop)->click();
        EXPECT_FALSE(d->Runner().looping());
        EXPECT_EQ(d->Runner().failedCount(), 1); // counts start again with a loop
        EXPECT_EQ(Button(d, CScptdlg::kLoop)->text(), QStringLiteral("Loop"));
        d->accept();
    }});
    // The loop dialog is not in the list, as it was opened and closed inside the driver.
    EXPECT_EQ(opened, QStringList{QStringLiteral("id115")});
    EXPECT_TRUE(log.messages.empty()) << log.Texts().join(QLatin1Char('|')).toStdString();
}

// Two connections open and the choice cancelled: no connection for the run,
// and its first step fails at once.
TEST_F(ScriptDialogOnTcp, NoConnectionChosen)
{
    ASSERT_NE(kvwrites::Open(*frame, kvwrites::Tcp("Second", slave.port(), 700)), nullptr);
    // The command works on the active window, so the first window is made active again after the
    // second connection was opened.
    frame->MdiArea()->setActiveSubWindow(window);
    const QByteArray own = window->Document()->ConnectionName();
    ASSERT_FALSE(own.isEmpty());
    // If the window used "Second", the check of the preselected name could not tell its own
    // connection from the newest one.
    ASSERT_NE(own, QByteArray("Second"));
    QString preselected;
    // The drivers are used in order: the connection chooser comes first, the script dialog after
    // it even though the choice was cancelled.
    const QStringList opened = RunScript({[&](QDialog* chooser) {
                                              // The window's own connection, not the newest.
                                              preselected =
                                                  chooser->findChild<QComboBox*>(ControlName(1000))->currentText();
                                              chooser->reject();
                                          },
                                          [&](QDialog* dialog) {
                                              auto* d = qobject_cast<CScptdlg*>(dialog);
                                              ASSERT_NE(d, nullptr);
                                              Button(d, CScptdlg::kNext)->click();
                                              EXPECT_FALSE(d->Runner().waitingReply());
                                              EXPECT_EQ(d->Runner().failedCount(), 1);
                                              d->accept();
                                          }});
    EXPECT_EQ(opened, (QStringList{QStringLiteral("id131"), QStringLiteral("id115")}));
    EXPECT_EQ(preselected, QString::fromLatin1(own));
}

TEST_F(ScriptDialogOnTcp, FilesThatCannotBeOpened)
{
    // The script: the path in a FILE OPEN ERROR box, no dialog.
    scriptPath = dir.filePath(QStringLiteral("missing.csv"));
    // No driver is passed because no dialog is expected; the failure shows up as a message box
    // alone.
    EXPECT_TRUE(RunScript({}).isEmpty());
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].caption, QStringLiteral("FILE OPEN ERROR"));
    EXPECT_EQ(log.messages[0].text, scriptPath);

    // The log: the box names it and the loop runs without one.
    WriteScript(kScript);
    // Forgets the box of the first half, so that the count of one below speaks for the log file
    // alone.
    log.messages.clear();
    // The parent folders do not exist, so the file cannot be created.
    const QString badLog = dir.filePath(QStringLiteral("no/such/folder/log.txt"));
    RunScript({[&](QDialog* dialog) {
        auto* d = qobject_cast<CScptdlg*>(dialog);
        QTimer::singleShot(0, d, [&] {
            auto* loop = qobject_cast<CLoopDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(loop, nullptr);
            loop->findChild<QCheckBox*>(ControlName(CLoopDlg::kLogErrors))->setChecked(true);
            loop->findChild<QLineEdit*>(ControlName(CLoopDlg::kFileName))->setText(badLog);
            loop->accept();
        });
        Button(d, CScptdlg::kLoop)->click();
        // The loop has started although the log could not be opened: the failure costs the log,
        // not the run.
        EXPECT_TRUE(d->Runner().looping());
        EXPECT_FALSE(d->Runner().logOpen());
        Button(d, CScptdlg::kLoop)->click(); // "Stop"
        EXPECT_FALSE(d->Runner().looping());
        d->accept();
    }});
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].caption, QStringLiteral("FILE OPEN ERROR"));
    EXPECT_EQ(log.messages[0].text, badLog);
}

// Begin runs E1; a loop with count 2 then sends E2, E3, E1, E2, E3 and stops,
// its counters showing those five steps.
TEST_F(ScriptDialogOnTcp, CountedLoopAfterBegin)
{
    // Addresses 1 to 3 are wire 0 to 2, which hold 1, 4 and 7, so each step passes and the
    // counters simply count steps.
    WriteScript("E1,1,3,1,1,1,\r\nE2,1,3,2,1,4,\r\nE3,1,3,3,1,7,\r\nend\r\n");
    QList<QByteArray> reported;
    RunScript({[&](QDialog* dialog) {
        auto* d = qobject_cast<CScptdlg*>(dialog);
        ASSERT_NE(d, nullptr);
        // Connected before Begin, so the list also holds the single step that ran ahead of the
        // loop.
        QObject::connect(&d->Runner(), &ScriptRunner::stepReported, d,
                         [&](const ScriptRunner::Step& step) { reported << step.description; });
        Button(d, CScptdlg::kNext)->click();
        ASSERT_TRUE(kvui::WaitUntil([&] { return !d->Runner().waitingReply(); }));
        QTimer::singleShot(0, d, [&] {
            auto* loop = qobject_cast<CLoopDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(loop, nullptr);
            loop->findChild<QCheckBox*>(ControlName(CLoopDlg::kContinuous))->setChecked(false);
            // The rest of the current pass counts as the first one: E2 and E3 finish it, then E1
            // to E3 make the second.
            loop->findChild<QLineEdit*>(ControlName(CLoopDlg::kCount))->setText(QStringLiteral("2"));
            loop->findChild<QCheckBox*>(ControlName(CLoopDlg::kDelayOn))->setChecked(false);
            loop->accept();
        });
        Button(d, CScptdlg::kLoop)->click();
        ASSERT_TRUE(kvui::WaitUntil([&] { return !d->Runner().looping(); }, 10000));
        // 2 + 3 steps. The E1 sent by Begin is missing here because a loop starts its counts
        // afresh, yet it is in the reported list, which has six.
        EXPECT_EQ(d->Runner().passedCount(), 5);
        EXPECT_EQ(d->Runner().failedCount(), 0);
        d->accept();
    }});
    EXPECT_EQ(reported, (QList<QByteArray>{"E1", "E2", "E3", "E1", "E2", "E3"}));
}

// The window does not poll while its script runs, and polls again afterwards.
TEST_F(ScriptDialogOnTcp, ScanPausesWhileTheScriptRuns)
{
    CKestrov64Doc* doc = window->Document();
    doc->Poll().SetScanRate(50);
    // The window has to be told of the new rate; QuietWindow sends the same hint after it sets its
    // slow one.
    emit doc->updateViews(CKestrov64Doc::HintScanRate);
    // Proves that the fast polling runs before the dialog opens; otherwise a count of 0 during the
    // script would show nothing.
    ASSERT_TRUE(kvui::WaitUntil([&] { return doc->Poll().PollCount() >= 3; }));
    // Starts at a value the check below rejects, so the test also fails if the driver did not run.
    int during = -1;
    RunScript({[&](QDialog* d) {
        const int before = doc->Poll().PollCount();
        // At a rate of 50 ms this leaves room for about eight polls, so a window that kept polling
        // would be noticed.
        QTest::qWait(400);
        during = doc->Poll().PollCount() - before;
        d->accept();
    }});
    EXPECT_EQ(during, 0);
    // Counted from here, so a poll made before the dialog opened cannot satisfy the wait.
    const int after = doc->Poll().PollCount();
    EXPECT_TRUE(kvui::WaitUntil([&] { return doc->Poll().PollCount() > after; }, 3000));
}

// Both dialogs as a person sees them in the middle of a looped run.
TEST_F(ScriptDialogOnTcp, ScreenshotsMidRun)
{
    window->Document()->Display().SetFormat(F::Hex);
    RunScript({[&](QDialog* dialog) {
        auto* d = qobject_cast<CScptdlg*>(dialog);
        ASSERT_NE(d, nullptr);
        d->resize(d->sizeHint());
        Button(d, CScptdlg::kNext)->click(); // Begin: Read regs
        // With the first step done, the loop goes on at "Read regs wrong" and its first result is
        // a failure.
        ASSERT_TRUE(kvui::WaitUntil([&] { return !d->Runner().waitingReply(); }));
        QTimer::singleShot(0, d, [&] {
            auto* loop = qobject_cast<CLoopDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(loop, nullptr);
            loop->findChild<QCheckBox*>(ControlName(CLoopDlg::kLogErrors))->setChecked(true);
            loop->findChild<QLineEdit*>(ControlName(CLoopDlg::kFileName))->setText(dir.filePath("log.txt"));
            loop->findChild<QCheckBox*>(ControlName(CLoopDlg::kDelayOn))->setChecked(true);
            // The pause between steps leaves time to take the picture while the failed step is
            // still on display.
            loop->findChild<QLineEdit*>(ControlName(CLoopDlg::kDelay))->setText(QStringLiteral("300"));
            kvscripts::Shoot(loop, "CLoopDlg");
            loop->accept();
        });
        Button(d, CScptdlg::kLoop)->click();
        // Shown while the step "Read regs wrong" has just failed.
        ASSERT_TRUE(kvui::WaitUntil([&] { return d->Runner().failedCount() >= 1; }, 10000));
        kvscripts::Shoot(d, "CScptdlg_failed");
        // After the failure come "Write reg", "Write regs" and "Read coils", which bring the
        // passed count to 3 with the loop still running.
        ASSERT_TRUE(kvui::WaitUntil([&] { return d->Runner().passedCount() >= 3; }, 10000));
        kvscripts::Shoot(d, "CScptdlg_looping");
        // Compared with the live count instead of 3, since Shoot handles events and another step
        // may have finished meanwhile.
        EXPECT_EQ(Text(d, CScptdlg::kPassed), QStringLiteral("Passed: %1").arg(d->Runner().passedCount()));
        Button(d, CScptdlg::kLoop)->click(); // Stop
        d->accept();
    }});
}

// --- Test Loop Control on its own -------------------------------------------------

TEST(LoopDialog, EnablingRangesAndBrowse)
{
    // Catches the range messages of accept(), which would otherwise wait for a user.
    MessageLog log;
    // Each option that unlocks a field starts in its locking state, so the four fields must come
    // up disabled although count and delay hold values.
    ScriptRunner::LoopSettings preset;
    preset.logErrors = false;
    preset.continuous = true;
    preset.count = 5;
    preset.delayOn = false;
    preset.delay = 2000;
    CLoopDlg d(preset);
    auto* logErrors = d.findChild<QCheckBox*>(ControlName(CLoopDlg::kLogErrors));
    auto* file = d.findChild<QLineEdit*>(ControlName(CLoopDlg::kFileName));
    auto* browse = d.findChild<QPushButton*>(ControlName(CLoopDlg::kBrowse));
    auto* count = d.findChild<QLineEdit*>(ControlName(CLoopDlg::kCount));
    auto* delay = d.findChild<QLineEdit*>(ControlName(CLoopDlg::kDelay));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Test Loop Control"));
    EXPECT_FALSE(file->isEnabled());
    EXPECT_FALSE(browse->isEnabled());
    EXPECT_FALSE(count->isEnabled());
    EXPECT_FALSE(delay->isEnabled());
    // Enabling follows the check boxes at once. Continuous works the other way round: clearing it
    // unlocks the count.
    logErrors->setChecked(true);
    d.findChild<QCheckBox*>(ControlName(CLoopDlg::kContinuous))->setChecked(false);
    d.findChild<QCheckBox*>(ControlName(CLoopDlg::kDelayOn))->setChecked(true);
    EXPECT_TRUE(file->isEnabled() && browse->isEnabled() && count->isEnabled() && delay->isEnabled());

    QString initial;
    // Replaces the file dialog behind Browse and notes the path it is asked to start from. It
    // refers to a local variable, so the previous chooser is put back right after the click.
    const auto previous = CLoopDlg::SetFileChooser([&](QWidget*, const QString& start) {
        initial = start;
        return QStringLiteral("/tmp/chosen.txt");
    });
    file->setText(QStringLiteral("old.txt"));
    browse->click();
    CLoopDlg::SetFileChooser(previous);
    EXPECT_EQ(initial, QStringLiteral("old.txt"));
    EXPECT_EQ(file->text(), QStringLiteral("/tmp/chosen.txt"));

    // One above the upper limit: accept() must show the message and leave the dialog open.
    count->setText(QStringLiteral("101"));
    d.accept();
    EXPECT_EQ(log.Texts(), QStringList{QStringLiteral("Enter an integer between 0 and 100.")});
    // The limit itself is allowed. With the count valid, the next accept() gets as far as the
    // delay, which is one too high.
    count->setText(QStringLiteral("100"));
    delay->setText(QStringLiteral("5001"));
    d.accept();
    EXPECT_EQ(log.Texts().last(), QStringLiteral("Enter an integer between 0 and 5000."));
    delay->setText(QStringLiteral("500"));
    d.accept();
    // Reached only with both numbers in range; the two refused attempts must not have spoiled the
    // values read below.
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const ScriptRunner::LoopSettings& v = d.Values();
    EXPECT_TRUE(v.logErrors);
    EXPECT_EQ(v.logFile, QStringLiteral("/tmp/chosen.txt"));
    EXPECT_FALSE(v.continuous);
    EXPECT_EQ(v.count, 100);
    EXPECT_TRUE(v.delayOn);
    EXPECT_EQ(v.delay, 500);
}

} // namespace
