// The Communication Log dock and View > Export Traffic as pcapng in the main
// frame, against the pymodbus slave over Modbus/TCP: one line per frame
// (time, Tx/Rx, connection, hex), pause, clear and copy; the export writes a
// capture that tshark reads and reports a file it cannot write with its path.
#include "shell/test_ui_env.h"
#include "shell/test_ui_scanwindow.h"

#include "common/ui/DataExchange.h"
#include "link/CConnect.h"
#include "link/CommLogModel.h"
#include "link/ui/CCommLog.h"
#include "peers/PeerFixture.h"
#include "shell/SettingsFile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
using kvpeers::PymodbusSlave;

class CommLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(SettingsFile::DefaultPath());
        previousSink =
            DataExchange::SetMessageSink([this](QWidget*, const QString&, const QString& text) { messages << text; });
        previousPrompt = CMainFrame::SetSavePrompt([](QWidget*, const QString&) { return int(QMessageBox::No); });
        previousChooser = CMainFrame::SetFileChooser([this](QWidget*, const QString&, const QString&, bool) {
            return chosen.isEmpty() ? QString() : chosen.takeFirst();
        });
    }
    void TearDown() override
    {
        DataExchange::SetMessageSink(previousSink);
        CMainFrame::SetSavePrompt(previousPrompt);
        CMainFrame::SetFileChooser(previousChooser);
    }
    static CConnect* Open(CMainFrame& frame, const QByteArray& name, int port, int timeoutMs = 2000)
    {
        ConnectionSettings s = ConnectionSettings::QuickDefaults();
        s.name = name;
        s.timeout = timeoutMs;
        s.address = "127.0.0.1";
        s.tcpPort = port;
        bool ready = false;
        auto watch = QObject::connect(&frame.Core(), &CAppCore::linkReady,
                                      [&](const QByteArray& n) { ready = ready || n == name; });
        CConnect* c = frame.Core().OpenConnection(s);
        const bool up = c && kvui::WaitUntil([&] { return ready; });
        QObject::disconnect(watch);
        return up ? c : nullptr;
    }

    QStringList messages;
    QStringList chosen;
    DataExchange::MessageSink previousSink;
    CMainFrame::SavePrompt previousPrompt;
    CMainFrame::FileChooser previousChooser;
};

TEST_F(CommLogTest, OneLinePerFramePauseClearAndCopy)
{
    // Declared before the frame, so the frame is destroyed first and the slave still runs while
    // its connection closes.
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    CMainFrame frame;
    frame.resize(1100, 750);
    frame.show();
    ASSERT_NE(Open(frame, "plc", slave.port()), nullptr);
    CChildFrame* window = kvui::HoldingWindow(frame);
    auto* log = frame.findChild<CCommLog*>();
    ASSERT_NE(log, nullptr);
    EXPECT_FALSE(log->isVisible()) << "hidden until asked for";
    QAction* toggle = log->toggleViewAction();
    EXPECT_EQ(toggle->text(), QStringLiteral("Communication &Log"));
    toggle->trigger();
    ASSERT_TRUE(log->isVisible());
    CommLogModel* model = log->Model();
    ASSERT_TRUE(kvui::WaitUntil([&] { return model->rowCount() >= 6 && kvui::ShowsPeerValues(window); }));

    // Requests and replies alternate, each a line of time, direction,
    // connection and hex bytes; the request reads registers 1-10 of unit 1.
    static const QRegularExpression line(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  (Tx|Rx)  plc  ([0-9A-F]{2}( [0-9A-F]{2})*)$"));
    for (int r = 0; r < 4; ++r) {
        const QString text = model->data(model->index(r)).toString();
        const auto m = line.match(text);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        EXPECT_EQ(m.captured(1), r % 2 ? QStringLiteral("Rx") : QStringLiteral("Tx"));
        // The request tail is length 6, unit 1, function 3, start address 0 and count 10 (0A). The
        // reply's length 0x17 is 23: unit, function, byte count and 0x14 = 20 data bytes, the
        // first two registers being 1 and 4. The varying transaction number stands ahead of these
        // bytes and is not compared.
        if (r % 2 == 0)
            EXPECT_TRUE(m.captured(2).endsWith(QStringLiteral("00 06 01 03 00 00 00 0A"))) << text.toStdString();
        else
            EXPECT_TRUE(m.captured(2).contains(QStringLiteral("00 17 01 03 14 00 01 00 04"))) << text.toStdString();
    }

    QDir().mkpath(QStringLiteral(KV_BUILD_DIR "/screenshots"));
    frame.grab().save(QStringLiteral(KV_BUILD_DIR "/screenshots/communication-log.png"));

    // Paused, the list stays as it is while polls go on; resumed, it catches up.
    log->SetPaused(true);
    kvui::Settle();
    const int paused = model->rowCount();
    const uint64_t logged = frame.Core().frameLog.Total();
    // Four more frames in the core's log prove that polling went on. The two refresh periods
    // waited next give the dock time to add rows, had the pause not held.
    ASSERT_TRUE(kvui::WaitUntil([&] { return frame.Core().frameLog.Total() >= logged + 4; }));
    QTest::qWait(2 * CCommLog::kRefreshMs);
    EXPECT_EQ(model->rowCount(), paused);
    log->SetPaused(false);
    // Checked without another wait, so resuming has to bring in the missed frames within the
    // SetPaused call itself.
    EXPECT_GE(model->rowCount(), paused + 4);

    // Copy puts exactly the selected lines on the clipboard, in order.
    QListView* list = log->List();
    // Row 3 is selected before row 1, so the expected text, row 1 first, shows that copying
    // follows the list and not the order of the clicks.
    list->selectionModel()->select(model->index(3), QItemSelectionModel::Select);
    list->selectionModel()->select(model->index(1), QItemSelectionModel::Select);
    list->setFocus();
    QApplication::clipboard()->clear();
    log->CopySelection();
    EXPECT_EQ(QApplication::clipboard()->text(),
              model->data(model->index(1)).toString() + QLatin1Char('\n') + model->data(model->index(3)).toString());

    log->Clear();
    EXPECT_EQ(model->rowCount(), 0);
    // Only frames logged after the clear come back.
    const uint64_t cleared = frame.Core().frameLog.Total();
    ASSERT_TRUE(kvui::WaitUntil([&] { return model->rowCount() >= 2; }));
    // The total is read after the wait and may have grown further, so this is an upper bound: with
    // 40 frames at the clear and 43 now, at most 3 rows may show.
    EXPECT_LE(uint64_t(model->rowCount()), frame.Core().frameLog.Total() - cleared);
}

// A request that waits for its time-out is logged when it ends; its line
// still goes where its time puts it, among the other link's later lines.
TEST_F(CommLogTest, LinesStayInTimeOrderAcrossATimeOut)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    kvpeers::Kvsim mute({"--tcp", "0", "--quiet", "--fault", "noreply every=1"});
    ASSERT_TRUE(mute.ok()) << mute.log();
    CMainFrame frame;
    frame.show();
    ASSERT_NE(Open(frame, "plc", slave.port()), nullptr);
    CChildFrame* answered = kvui::HoldingWindow(frame);
    ASSERT_NE(Open(frame, "mute", mute.port(), 600), nullptr);
    kvui::HoldingWindow(frame);
    auto* log = frame.findChild<CCommLog*>();
    ASSERT_NE(log, nullptr);
    if (!log->isVisible()) // the bar state of an earlier test may show it
        log->toggleViewAction()->trigger();
    CommLogModel* model = log->Model();
    const auto texts = [&] {
        QStringList all;
        for (int r = 0; r < model->rowCount(); ++r)
            all << model->data(model->index(r)).toString();
        return all;
    };
    // Two time-outs of the mute link, with the answered link's lines between.
    ASSERT_TRUE(kvui::WaitUntil(
        [&] { return texts().filter(QStringLiteral("  Tx  mute  ")).size() >= 2 && kvui::ShowsPeerValues(answered); },
        10000));
    const QStringList lines = texts();
    ASSERT_GT(lines.filter(QStringLiteral("  Rx  plc  ")).size(), 2);
    for (int r = 1; r < lines.size(); ++r)
        ASSERT_LE(lines[r - 1].left(12).toStdString(), lines[r].left(12).toStdString())
            << "row " << r << "\n"
            << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CommLogTest, ExportPcapngFromTheViewMenu)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    CMainFrame frame;
    frame.show();
    ASSERT_NE(Open(frame, "plc", slave.port()), nullptr);
    CChildFrame* window = kvui::HoldingWindow(frame);
    ASSERT_TRUE(kvui::WaitUntil([&] { return window->Document()->Frames().Size() >= 4; }));
    frame.UpdateCommandUi();
    QAction* exportAction = frame.Action(CMainFrame::ID_EXPORT_PCAPNG);
    ASSERT_TRUE(exportAction->isEnabled());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("window")); // gets the extension
    chosen << file;
    exportAction->trigger();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(QFile::exists(file + QStringLiteral(".pcapng")));
    QProcess tshark;
    tshark.start(QStringLiteral("tshark"),
                 {QStringLiteral("-r"), file + QStringLiteral(".pcapng"), QStringLiteral("-o"),
                  QStringLiteral("mbtcp.tcp.port:%1").arg(slave.port()), QStringLiteral("-T"), QStringLiteral("fields"),
                  QStringLiteral("-e"), QStringLiteral("mbtcp.trans_id")});
    ASSERT_TRUE(tshark.waitForFinished(60000));
    const QStringList ids =
        QString::fromUtf8(tshark.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_GE(ids.size(), 4);

    // A file that cannot be written: the message names it.
    const QString bad = dir.filePath(QStringLiteral("missing/folder/x.pcapng"));
    chosen << bad;
    exportAction->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(bad)) << messages[0].toStdString();
}

} // namespace
