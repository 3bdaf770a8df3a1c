// Capture in the main frame: Text Capture and Capture Off enabled by the
// active window's capture, a document saved while capturing asking before its
// capture restarts when opened, and a configuration restore asking once for
// all its documents. Against the pymodbus slave, so the capture has replies.
#include "shell/test_ui_env.h"
#include "shell/test_ui_scanwindow.h"

#include "common/ui/DataExchange.h"
#include "link/CConnect.h"
#include "peers/PeerFixture.h"
#include "scan/CKestrov64Doc.h"
#include "scan/DocumentFile.h"
#include "scan/ui/CaptureCommands.h"
#include "shell/ConfigurationFile.h"
#include "shell/SettingsFile.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CKestrov64App.h"
#include "shell/ui/CMainFrame.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

namespace {

// An unreadable file gives a marker text instead of an empty array. The tests compare with
// QByteArray() to show that a capture file was emptied, and a missing file must not pass for that.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<cannot read>");
}

// A failed ASSERT leaves only this helper, not the calling test, which runs on with the failure
// recorded.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Replaces each dialog the frame could raise with a scripted answer, so that no test waits for a
// person. What the user would have read is collected in messages and questions, and what the user
// would have picked is queued in chosen and captureChosen.
class CaptureFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Settings left by an earlier test would otherwise shape the frame built in this one.
        QFile::remove(SettingsFile::DefaultPath());
        previousSink = DataExchange::SetMessageSink(
            [this](QWidget*, const QString& caption, const QString& text) { messages << caption + "|" + text; });
        previousSave = CMainFrame::SetSavePrompt([](QWidget*, const QString&) { return int(QMessageBox::No); });
        // An empty queue gives an empty path, the same as a cancelled dialog, so a test has to
        // queue its path before it triggers the command.
        previousChooser = CMainFrame::SetFileChooser([this](QWidget*, const QString&, const QString&, bool) {
            return chosen.isEmpty() ? QString() : chosen.takeFirst();
        });
        previousCaptureChooser = CaptureCommands::SetFileChooser(
            [this](QWidget*) { return captureChosen.isEmpty() ? QString() : captureChosen.takeFirst(); });
        // Accepts the dialog and leaves both values as they were passed in.
        previousAsk = CaptureCommands::SetFrequencyAsk([](QWidget*, int32_t&, int64_t&) { return true; });
        // restartAnswer is read when the question comes, not here, so a test can change its answer
        // between two openings.
        previousPrompt = CaptureCommands::SetRestartPrompt([this](QWidget*, const QString& text) {
            questions << text;
            return restartAnswer;
        });
    }
    // The hooks are static and the lambdas hold this fixture's address, so they have to be put
    // back before the fixture goes, or a later test would call into a dead object.
    void TearDown() override
    {
        DataExchange::SetMessageSink(previousSink);
        CMainFrame::SetSavePrompt(previousSave);
        CMainFrame::SetFileChooser(previousChooser);
        CaptureCommands::SetFileChooser(previousCaptureChooser);
        CaptureCommands::SetFrequencyAsk(previousAsk);
        CaptureCommands::SetRestartPrompt(previousPrompt);
    }
    QString File(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    // A document file saved while capturing to capturePath.
    void SaveCapturingDocument(const QString& path, const QString& capturePath)
    {
        // A core of its own, apart from any frame. It is declared before the document that refers
        // to it and so outlives it.
        CAppCore app;
        CKestrov64Doc doc(app);
        // Only the flag and the path are set; no capture is started, so the file at capturePath
        // keeps its bytes until a document is opened from the saved file.
        doc.CaptureSetup().SetOn(1);
        doc.CaptureSetup().SetPath(QFile::encodeName(capturePath));
        doc.Poll().EditRequest().function = 3;
        doc.Poll().EditRequest().address = 1;
        doc.Poll().EditRequest().quantity = 10;
        QString error;
        ASSERT_TRUE(DocumentFile::Save(path, doc, &error)) << error.toStdString();
    }

    QTemporaryDir dir;
    QStringList messages, chosen, captureChosen, questions;
    bool restartAnswer = false;
    DataExchange::MessageSink previousSink;
    CMainFrame::SavePrompt previousSave;
    CMainFrame::FileChooser previousChooser;
    CaptureCommands::FileChooser previousCaptureChooser;
    CaptureCommands::FrequencyAsk previousAsk;
    CaptureCommands::RestartPrompt previousPrompt;
};

TEST_F(CaptureFrameTest, MenuFollowsTheActiveWindowsCaptureAndRecordsEveryReply)
{
    kvpeers::PymodbusSlave slave(kvpeers::PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    CMainFrame frame;
    frame.show();
    // The enabled states are checked after an idle pass, here before any connection is opened.
    frame.OnIdle();
    QAction* start = frame.Action(CMainFrame::ID_TEXT_CAPTURE);
    QAction* stop = frame.Action(CMainFrame::ID_CAPTURE_OFF);
    QAction* exportTraffic = frame.Action(CMainFrame::ID_EXPORT_TRAFFIC);
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(exportTraffic->isEnabled());
    ConnectionSettings s = ConnectionSettings::QuickDefaults();
    s.name = "plc";
    s.address = "127.0.0.1";
    s.tcpPort = slave.port();
    ASSERT_NE(frame.Core().OpenConnection(s), nullptr);
    CChildFrame* f = kvui::HoldingWindow(frame);
    // Capture starts only once replies are arriving, so the lines counted below do not depend on
    // how long the connection took.
    ASSERT_TRUE(kvui::WaitUntil([&] { return kvui::ShowsPeerValues(f); }));
    frame.OnIdle();
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(exportTraffic->isEnabled());

    // Queued first, because the trigger below takes it from the chooser at once.
    captureChosen << File("plc.txt");
    start->trigger();
    EXPECT_EQ(f->Document()->CaptureSetup().On(), 1);
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    // With 5 replies before, the wait ends at 8 or more, so the file must hold at least 3 lines.
    const int32_t before = f->Document()->Poll().ResponseCount();
    ASSERT_TRUE(kvui::WaitUntil([&] { return f->Document()->Poll().ResponseCount() >= before + 3; }));
    // The file is read only after the capture is off, so its last line is complete.
    stop->trigger();
    EXPECT_EQ(f->Document()->CaptureSetup().On(), 0);
    EXPECT_TRUE(start->isEnabled());
    const QByteArray text = ReadFile(File("plc.txt"));
    EXPECT_GE(text.count('\n'), 3);
    // Ten registers from 40001, each 3 more than the one before: the tenth is 1 + 9 * 3 = 28.
    // Matching the end, with its line break, also shows that no half line was left.
    EXPECT_TRUE(text.endsWith("40001:  00001 00004 00007 00010 00013 00016 00019 00022 00025 00028\r\n"))
        << text.toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(';').toStdString();
}

TEST_F(CaptureFrameTest, OpeningADocumentSavedCapturingAsksAndNoKeepsTheFile)
{
    const QString capture = File("log.txt");
    const QByteArray bytes("2024-03-05 14:07:09 40001:  00001\r\n");
    WriteFile(capture, bytes);
    SaveCapturingDocument(File("doc.kv64"), capture);
    CMainFrame frame;
    frame.show();
    restartAnswer = false;
    CChildFrame* f = frame.OpenDocumentFile(File("doc.kv64"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(capture)) << questions[0].toStdString();
    // The file says capturing, but the answer No has to switch the opened document's flag off as
    // well as spare the log.
    EXPECT_EQ(f->Document()->CaptureSetup().On(), 0);
    EXPECT_EQ(ReadFile(capture), bytes);
    // If closing raises the save prompt, SetUp's hook answers No. The document file therefore
    // still says capturing when it is opened again.
    f->close();
    kvui::Settle();

    restartAnswer = true;
    f = frame.OpenDocumentFile(File("doc.kv64"));
    ASSERT_NE(f, nullptr);
    // The list grows over the whole test, so 2 means one more question for the second opening.
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(f->Document()->CaptureSetup().On(), 1);
    // Yes starts the capture afresh and empties the old log. The test opens no connection, so no
    // reply adds a line.
    EXPECT_EQ(ReadFile(capture), QByteArray());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(';').toStdString();
}

TEST_F(CaptureFrameTest, ARestoredConfigurationAsksOnceForAllItsCaptures)
{
    const QString a = File("a.txt"), b = File("b.txt");
    WriteFile(a, "alpha\r\n");
    WriteFile(b, "beta\r\n");
    SaveCapturingDocument(File("a.kv64"), a);
    SaveCapturingDocument(File("b.kv64"), b);
    {
        // A document without capture, placed between the two others in the configuration: the
        // question must leave it out.
        CAppCore app;
        CKestrov64Doc plain(app);
        QString error;
        ASSERT_TRUE(DocumentFile::Save(File("plain.kv64"), plain, &error));
    }
    CMainFrame frame;
    frame.show();
    QString error;
    const std::vector<ConfigurationFile::DocumentEntry> entries{
        {0, File("a.kv64")}, {0, File("plain.kv64")}, {0, File("b.kv64")}};
    ASSERT_TRUE(ConfigurationFile::Save(File("plant.tst"), entries, frame.Core(), &error)) << error.toStdString();
    restartAnswer = false;
    frame.RestoreConfiguration(File("plant.tst"));
    ASSERT_EQ(frame.Frames().size(), 3);
    // One question for three documents, naming both capture files; asking per document would give
    // 2 here.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(a) && questions[0].contains(b)) << questions[0].toStdString();
    EXPECT_FALSE(questions[0].contains(QStringLiteral("plain")));
    for (CChildFrame* f : frame.Frames())
        EXPECT_EQ(f->Document()->CaptureSetup().On(), 0);
    EXPECT_EQ(ReadFile(a), "alpha\r\n");
    EXPECT_EQ(ReadFile(b), "beta\r\n");

    restartAnswer = true;
    // The same file restored over the windows already open, this time with Yes.
    frame.RestoreConfiguration(File("plant.tst"));
    EXPECT_EQ(questions.size(), 2);
    int capturing = 0;
    // On() is 0 or 1, so the sum counts the capturing windows: a and b give 1 each, plain gives 0.
    for (CChildFrame* f : frame.Frames())
        capturing += f->Document()->CaptureSetup().On();
    EXPECT_EQ(capturing, 2);
    EXPECT_EQ(ReadFile(a), QByteArray());
    EXPECT_EQ(ReadFile(b), QByteArray());
}

TEST(CaptureCommandLine, BenchCaptureOptions)
{
    // error tells whether parsing must end with a message; the message's wording is not checked.
    struct Case
    {
        QStringList args;
        bool error;
    };
    const QString demo = QStringLiteral("--demo-connect");
    const Case cases[] = {
        {{QStringLiteral("--bench-capture")}, true},
        {{QStringLiteral("--bench-capture"), QStringLiteral("/tmp/x")}, true}, // needs --demo-connect
        {{demo, QStringLiteral("h:502"), QStringLiteral("--bench-capture"), QStringLiteral("/tmp/x")}, false},
        {{demo, QStringLiteral("h:502"), QStringLiteral("--bench-seconds"), QStringLiteral("0")}, true},
        {{demo, QStringLiteral("h:502"), QStringLiteral("--bench-seconds"), QStringLiteral("20")}, false},
    };
    for (const Case& c : cases) {
        // The program name goes in front, as on a real command line, so the cases list only the
        // options.
        const auto o = CKestrov64App::ParseCommandLine(QStringList{QStringLiteral("kestrov64")} + c.args);
        EXPECT_EQ(!o.error.isEmpty(), c.error) << c.args.join(' ').toStdString();
    }
}

// The benchmark's capturing windows: every poll has its line once the
// windows have closed their captures.
TEST(CaptureCommandLine, BenchWindowsCaptureEveryPoll)
{
    // This test does not use the fixture, so it clears the settings itself.
    QFile::remove(SettingsFile::DefaultPath());
    // Port 0 lets the system pick a free port, which sim.port() then reports for the command line
    // below.
    kvpeers::Kvsim sim({"--tcp", "127.0.0.1:0", "--demo", "--quiet"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    QTemporaryDir dir;
    const auto options = CKestrov64App::ParseCommandLine(
        {QStringLiteral("kestrov64"), QStringLiteral("--demo-connect"), QStringLiteral("127.0.0.1:%1").arg(sim.port()),
         QStringLiteral("--bench-windows"), QStringLiteral("2"), QStringLiteral("--bench-rate"), QStringLiteral("20"),
         QStringLiteral("--bench-capture"), dir.path()});
    ASSERT_TRUE(options.error.isEmpty()) << options.error.toStdString();
    // Declared outside the block because the counts are needed after the application is gone.
    std::vector<int32_t> polls;
    {
        // The block ends the application before the files are read: closing the windows closes
        // their captures, and until then lines could be missing from the files.
        CKestrov64App app;
        ASSERT_TRUE(app.InitInstance(options));
        CMainFrame& frame = *app.MainFrame();
        ASSERT_EQ(frame.Frames().size(), 2);
        for (CChildFrame* f : frame.Frames())
            EXPECT_EQ(f->Document()->CaptureSetup().On(), 1);
        ASSERT_TRUE(kvui::WaitUntil([&] {
            for (CChildFrame* f : frame.Frames())
                if (f->Document()->Poll().ResponseCount() < 20)
                    return false;
            return true;
        }));
        // Taken as the last step before the application closes, to keep the counts near the number
        // of lines. The loop below pairs them by index with the files sorted by name, so both have
        // to be in window order.
        for (CKestrov64Doc* doc : frame.Core().documents)
            polls.push_back(doc->Poll().PollCount());
    }
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("window-*.txt")}, QDir::Files, QDir::Name);
    // An ASSERT, since the loop below indexes two files.
    ASSERT_EQ(files.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QByteArray text = ReadFile(dir.filePath(files[i]));
        const int lines = static_cast<int>(text.count('\n'));
        // One line of slack each way: 25 polls let 24 to 26 lines pass. The lower end allows for a
        // poll that was counted but has no line yet when the window closes.
        EXPECT_GE(lines, polls[size_t(i)] - 1) << files[i].toStdString();
        EXPECT_LE(lines, polls[size_t(i)] + 1) << files[i].toStdString(); // a reply may land after the count
        // The file must open with a line's date, so the year comes first.
        EXPECT_TRUE(text.startsWith(QByteArray::number(QDate::currentDate().year()))) << text.left(80).toStdString();
    }
}

} // namespace
