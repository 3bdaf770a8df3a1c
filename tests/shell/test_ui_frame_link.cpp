// Where the main frame meets the link and the documents: restoring a
// configuration over open windows, what the status pane and the Connect and
// Disconnect dialogs say about connections, the file keys and the form mode,
// the bars kept between runs, a minimised window's polling and the
// document's modified state.
#include "shell/test_ui_env.h"
#include "shell/test_ui_scanwindow.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "link/CConnect.h"
#include "link/HostResolver.h"
#include "link/ResultText.h"
#include "link/ui/CConnectDlg.h"
#include "link/ui/CDisconnectDlg.h"
#include "peers/PeerFixture.h"
#include "scan/CKestrov64Doc.h"
#include "scan/DocumentFile.h"
#include "scan/ui/CPointView.h"
#include "shell/ConfigurationFile.h"
#include "shell/SettingsFile.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CKestrov64App.h"
#include "shell/ui/CMainFrame.h"

#include <QAction>
#include <QElapsedTimer>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {
using kvpeers::PymodbusSlave;

// Each test that opens a link itself builds its settings here: the quick defaults with the name,
// address and TCP port replaced. The name matters most, as Open() waits for it in linkReady and
// documents refer to their connection by it. The port is a parameter because it is known once the
// test's slave runs.
ConnectionSettings Tcp(const QByteArray& name, int port)
{
    ConnectionSettings s = ConnectionSettings::QuickDefaults();
    s.name = name;
    s.address = "127.0.0.1";
    s.tcpPort = port;
    return s;
}

class FrameLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A frame keeps its bars in the settings file between runs, so a file left by an earlier
        // test would change how this one starts. The path lies in the private config folder set up
        // by QtEnvironment.
        QFile::remove(SettingsFile::DefaultPath());
        previousSink =
            DataExchange::SetMessageSink([this](QWidget*, const QString&, const QString& text) { messages << text; });
        previousDetails = DataExchange::SetDetailSink([this](const QString&, const QString& d) { details << d; });
        // "No" lets a modified window close without saving; a test that counts the questions puts
        // its own prompt over this one.
        previousPrompt = CMainFrame::SetSavePrompt([](QWidget*, const QString&) { return int(QMessageBox::No); });
        // Hands out the queued paths in order, one for each time a chooser would open. With
        // nothing queued it returns an empty string, which stands for a cancelled dialog.
        previousChooser = CMainFrame::SetFileChooser([this](QWidget*, const QString&, const QString&, bool) {
            return chosen.isEmpty() ? QString() : chosen.takeFirst();
        });
    }
    void TearDown() override
    {
        // The sinks and the chooser capture this fixture, so they must be taken out before it is
        // destroyed.
        DataExchange::SetMessageSink(previousSink);
        DataExchange::SetDetailSink(previousDetails);
        CMainFrame::SetSavePrompt(previousPrompt);
        CMainFrame::SetFileChooser(previousChooser);
    }

    // A link that is up (its reply callback enabled).
    static CConnect* Open(CMainFrame& frame, const QByteArray& name, int port)
    {
        // The signal is connected before OpenConnection() so that a link which is ready at once is
        // not missed. The "ready ||" keeps the flag set when another link reports later.
        bool ready = false;
        auto watch = QObject::connect(&frame.Core(), &CAppCore::linkReady,
                                      [&](const QByteArray& n) { ready = ready || n == name; });
        CConnect* c = frame.Core().OpenConnection(Tcp(name, port));
        // A connection object alone is not enough: the link counts as up after linkReady has come
        // for this name. A null result or eight seconds without the signal gives nullptr, which
        // callers check with ASSERT_NE.
        const bool up = c && kvui::WaitUntil([&] { return ready; });
        // The lambda refers to locals of this function, so it must not outlive the call; the
        // frame's core does.
        QObject::disconnect(watch);
        return up ? c : nullptr;
    }

    // Texts in the order they were shown, without their titles. Tests compare the whole list, so
    // an extra message fails them too.
    QStringList messages;
    QStringList details;
    QStringList chosen;
    DataExchange::MessageSink previousSink;
    DataExchange::DetailSink previousDetails;
    CMainFrame::SavePrompt previousPrompt;
    CMainFrame::FileChooser previousChooser;
};

// Restore Now closes the windows (the user answers "No" to saving), then every
// connection, while the closed windows' documents are still on their way out.
TEST_F(FrameLinkTest, RestoreNowOverAnOpenScanWindowReopensTheSavedConnection)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plant.tst"));
    CMainFrame frame;
    frame.show();
    // The link is opened before the save and the scan window after it, with an empty document
    // list. The file thus describes one connection and no windows, and that is the state expected
    // after the restore.
    ASSERT_NE(Open(frame, "plc", slave.port()), nullptr);
    QString error;
    ASSERT_TRUE(ConfigurationFile::Save(path, std::vector<ConfigurationFile::DocumentEntry>{}, frame.Core(), &error))
        << error.toStdString();
    CChildFrame* f = kvui::HoldingWindow(frame);
    ASSERT_TRUE(kvui::WaitUntil([&] { return kvui::ShowsPeerValues(f); }));
    f->SetModified(true); // so that closing it asks
    chosen << path;
    frame.Action(CMainFrame::ID_RESTORE_NOW)->trigger();
    kvui::Settle();
    EXPECT_TRUE(frame.Frames().isEmpty());
    // One connection, not two or none: the old "plc" has to be gone before the saved one of the
    // same name is opened, and the late end of the old document must not take the new link with
    // it.
    ASSERT_EQ(frame.Core().connections.size(), 1u);
    EXPECT_EQ(frame.Core().connections[0]->settings.name, QByteArray("plc"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(FrameLinkTest, CtrlNCtrlOAndTheToolbarsNewAndOpenActAsFileNewAndFileOpenAfterACustomForm)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan.kv64"));
    CMainFrame frame;
    frame.show();
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));

    // Right after File > Custom Form > Create: Ctrl+N makes a scan window.
    frame.Action(CMainFrame::ID_FORM_CREATE)->trigger();
    ASSERT_EQ(frame.Frames().size(), 1);
    EXPECT_EQ(frame.Frames()[0]->Document()->isForm, 1);
    QTest::keyClick(&frame, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(frame.Frames().size(), 2);
    EXPECT_EQ(frame.Frames()[1]->Document()->isForm, 0);
    EXPECT_NE(frame.Frames()[1]->ScanView(), nullptr);
    QString error;
    ASSERT_TRUE(DocumentFile::Save(path, *frame.Frames()[1]->Document(), &error)) << error.toStdString();

    // A scan document opened with Ctrl+O after a form comes back with its scan view.
    frame.Action(CMainFrame::ID_FORM_CREATE)->trigger();
    chosen << path;
    QTest::keyClick(&frame, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(frame.Frames().size(), 4);
    EXPECT_EQ(frame.Frames()[3]->Document()->isForm, 0);
    EXPECT_NE(frame.Frames()[3]->ScanView(), nullptr);

    // The toolbar's buttons alike, and the keys with the toolbar hidden.
    frame.Action(CMainFrame::ID_FORM_CREATE)->trigger();
    frame.Action(CMainFrame::ID_FILE_NEW)->trigger();
    ASSERT_EQ(frame.Frames().size(), 6);
    EXPECT_EQ(frame.Frames()[5]->Document()->isForm, 0);
    frame.Action(CMainFrame::ID_VIEW_TOOLBAR)->trigger();
    frame.Action(CMainFrame::ID_FORM_CREATE)->trigger();
    QTest::keyClick(&frame, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(frame.Frames().size(), 8);
    EXPECT_EQ(frame.Frames()[7]->Document()->isForm, 0);
    // Only the Custom Form submenu makes forms.
    frame.Action(CMainFrame::ID_FORM_CREATE)->trigger();
    ASSERT_EQ(frame.Frames().size(), 9);
    EXPECT_EQ(frame.Frames()[8]->Document()->isForm, 1);
}

TEST_F(FrameLinkTest, HiddenStatusBarStaysHiddenAfterRestart)
{
    {
        // Each frame lives in its own scope because its end stands for the end of a run: the
        // choice made here has to reach the next frame through the settings file.
        CMainFrame frame;
        frame.show();
        ASSERT_TRUE(frame.Action(CMainFrame::ID_VIEW_STATUS_BAR)->isChecked());
        frame.Action(CMainFrame::ID_VIEW_STATUS_BAR)->trigger();
        // Called by hand to check that the idle update does not bring the hidden bar back.
        frame.OnIdle();
        EXPECT_FALSE(frame.statusBar()->isVisible());
    }
    {
        CMainFrame again;
        again.OnIdle(); // before the window shows, too
        // A child of a window that is not shown reports isVisible() as false in any case, so the
        // check below means something only after show().
        again.show();
        again.OnIdle();
        EXPECT_FALSE(again.statusBar()->isVisible());
        EXPECT_FALSE(again.Action(CMainFrame::ID_VIEW_STATUS_BAR)->isChecked());
        // Turns the bar on again, so the third frame proves that the shown state is kept as well
        // as the hidden one.
        again.Action(CMainFrame::ID_VIEW_STATUS_BAR)->trigger();
    }
    CMainFrame third;
    third.show();
    EXPECT_TRUE(third.statusBar()->isVisible());
}

// A capture goes on while its window is an icon: the window keeps polling.
TEST_F(FrameLinkTest, MinimisedScanWindowKeepsPolling)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    CMainFrame frame;
    frame.show();
    ASSERT_NE(Open(frame, "plc", slave.port()), nullptr);
    CChildFrame* f = kvui::HoldingWindow(frame);
    ASSERT_TRUE(kvui::WaitUntil([&] { return kvui::ShowsPeerValues(f); }));
    f->showMinimized();
    kvui::Settle();
    ASSERT_TRUE(f->isMinimized());
    const int32_t before = f->Document()->Poll().ResponseCount();
    EXPECT_TRUE(kvui::WaitUntil([&] { return f->Document()->Poll().ResponseCount() >= before + 3; }, 5000))
        << before << " -> " << f->Document()->Poll().ResponseCount();
    // A window that is closed (hidden) does not.
    f->showNormal();
    f->hide();
    kvui::Settle();
    QTest::qWait(300);
    const int32_t hidden = f->Document()->Poll().PollCount();
    QTest::qWait(500);
    EXPECT_EQ(f->Document()->Poll().PollCount(), hidden);
}

TEST_F(FrameLinkTest, StatusPaneNamesTheActiveWindowsConnection)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    CMainFrame frame;
    frame.show();
    ASSERT_NE(Open(frame, "first", slave.port()), nullptr);
    CChildFrame* a = kvui::HoldingWindow(frame);
    ASSERT_NE(Open(frame, "second", slave.port()), nullptr);
    CChildFrame* b = kvui::HoldingWindow(frame);
    ASSERT_EQ(a->Document()->ConnectionName(), QByteArray("first"));
    ASSERT_EQ(b->Document()->ConnectionName(), QByteArray("second"));
    const QString where = QStringLiteral("127.0.0.1:%1").arg(slave.port());
    frame.OnIdle();
    EXPECT_EQ(frame.PaneText(0), QStringLiteral("Kestrov64 - (second)"));
    // Disconnect clears the connection text; the active window still polls.
    frame.Core().connectionText.clear();
    frame.MdiArea()->setActiveSubWindow(a);
    frame.OnIdle();
    EXPECT_EQ(frame.PaneText(0), QStringLiteral("Kestrov64 - (first)"));
    const auto* pane = frame.statusBar()->findChild<QLabel*>(QStringLiteral("pane0"));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->toolTip(), QStringLiteral("first (%1)").arg(where));
    // The Disconnect list tells the two apart by more than their names.
    QStringList listed;
    QTimer::singleShot(0, &frame, [&] {
        auto* dialog = qobject_cast<CDisconnectDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* list = dialog->findChild<QComboBox*>(ControlName(CDisconnectDlg::kConnections));
        for (int i = 0; i < list->count(); ++i)
            listed << list->itemText(i);
        list->setCurrentIndex(0);
        dialog->findChild<QPushButton*>(ControlName(1))->click();
    });
    frame.Action(CMainFrame::ID_DISCONNECT)->trigger();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("first (%1)").arg(where), QStringLiteral("second (%1)").arg(where)}));
    ASSERT_EQ(frame.Core().connections.size(), 1u);
    frame.OnIdle();
    EXPECT_EQ(frame.PaneText(0), QStringLiteral("Kestrov64 - UNCONNECTED"));
    frame.MdiArea()->setActiveSubWindow(b);
    frame.OnIdle();
    EXPECT_EQ(frame.PaneText(0), QStringLiteral("Kestrov64 - (second)"));
}

// Disconnecting one link leaves the windows of another, healthy one as they
// are; cancelling the dialog marks nobody.
TEST_F(FrameLinkTest, DisconnectMarksOnlyTheClosedLinksWindows)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    CMainFrame frame;
    frame.show();
    ASSERT_NE(Open(frame, "first", slave.port()), nullptr);
    CChildFrame* a = kvui::HoldingWindow(frame);
    ASSERT_NE(Open(frame, "second", slave.port()), nullptr);
    CChildFrame* b = kvui::HoldingWindow(frame);
    ASSERT_TRUE(kvui::WaitUntil([&] { return kvui::ShowsPeerValues(a) && kvui::ShowsPeerValues(b); }));
    const auto disconnect = [&](int choice) {
        QTimer::singleShot(0, &frame, [&frame, choice] {
            auto* dialog = qobject_cast<CDisconnectDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* list = dialog->findChild<QComboBox*>(ControlName(CDisconnectDlg::kConnections));
            if (choice < 0) {
                dialog->reject();
                return;
            }
            list->setCurrentIndex(choice);
            dialog->findChild<QPushButton*>(ControlName(1))->click();
        });
        frame.Action(CMainFrame::ID_DISCONNECT)->trigger();
    };
    disconnect(-1);
    EXPECT_EQ(a->Document()->Poll().Request().result, 0);
    EXPECT_EQ(b->Document()->Poll().Request().result, 0);
    disconnect(0);
    ASSERT_EQ(frame.Core().connections.size(), 1u);
    EXPECT_EQ(a->Document()->Poll().Request().result, ResultCode::NotConnected);
    EXPECT_EQ(b->Document()->Poll().Request().result, 0);
    EXPECT_NE(b->ScanView()->StatusText(), ResultText(ResultCode::NotConnected));
}

// A window whose link dropped stays bound to it: a connection to another
// device opened meanwhile does not take it, Save Config stores its link and a
// restore leaves it unconnected (266) until its own link is back.
TEST_F(FrameLinkTest, AWindowKeepsItsLinkThroughADropAndAConfigRoundTrip)
{
    auto pumpSlave = std::make_unique<PymodbusSlave>(PymodbusSlave::Kind::Tcp);
    PymodbusSlave valveSlave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(pumpSlave->ok()) << pumpSlave->log();
    ASSERT_TRUE(valveSlave.ok()) << valveSlave.log();
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("plant.tst"));
    CMainFrame frame;
    frame.show();
    ASSERT_NE(Open(frame, "pump", pumpSlave->port()), nullptr);
    CChildFrame* pump = kvui::HoldingWindow(frame);
    ASSERT_NE(Open(frame, "valve", valveSlave.port()), nullptr);
    CChildFrame* valve = kvui::HoldingWindow(frame);
    ASSERT_TRUE(kvui::WaitUntil([&] { return kvui::ShowsPeerValues(pump) && kvui::ShowsPeerValues(valve); }));

    pumpSlave.reset(); // the pump's link drops
    ASSERT_TRUE(kvui::WaitUntil([&] { return frame.Core().connections.size() == 1; }));
    EXPECT_EQ(pump->Document()->title, QStringLiteral("Kestrov641 (Not Connected)"));
    ASSERT_NE(Open(frame, "spare", valveSlave.port()), nullptr);
    EXPECT_TRUE(pump->Document()->ConnectionName().isEmpty());
    kvui::Settle();
    EXPECT_EQ(pump->ScanView()->StatusText(), ResultText(ResultCode::NotConnected));

    chosen = {config, dir.filePath(QStringLiteral("pump.kv")), dir.filePath(QStringLiteral("valve.kv"))};
    frame.Action(CMainFrame::ID_SAVE_CONFIG)->trigger();
    ASSERT_TRUE(QFile::exists(config));
    frame.RestoreConfiguration(config);
    ASSERT_TRUE(kvui::WaitUntil([&] { return frame.Core().connections.size() == 2 && frame.Frames().size() == 2; }));
    const QList<CChildFrame*> frames = frame.Frames();
    ASSERT_EQ(frames[0]->path, dir.filePath(QStringLiteral("pump.kv")));
    EXPECT_EQ(frames[0]->Document()->BoundConnectionName(), QByteArray("pump"));
    EXPECT_FALSE(frame.Core().IsConnectionOpen(frames[0]->Document()->ConnectionName()));
    EXPECT_EQ(frames[1]->Document()->ConnectionName(), QByteArray("valve"));
    ASSERT_TRUE(kvui::WaitUntil([&] { return kvui::ShowsPeerValues(frames[1]); }));
    ASSERT_TRUE(
        kvui::WaitUntil([&] { return frames[0]->ScanView()->StatusText() == ResultText(ResultCode::NotConnected); }));

    // The pump is back, on another port: its window polls it again.
    PymodbusSlave pumpAgain(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(pumpAgain.ok()) << pumpAgain.log();
    ASSERT_NE(Open(frame, "pump", pumpAgain.port()), nullptr);
    EXPECT_EQ(frames[0]->Document()->ConnectionName(), QByteArray("pump"));
    EXPECT_TRUE(kvui::WaitUntil([&] { return kvui::ShowsPeerValues(frames[0]); }));
}

TEST_F(FrameLinkTest, ADroppedLinkSaysWhichOneDropped)
{
    // Held by pointer so that the slave can be stopped in the middle of the test while the frame
    // lives on.
    auto slave = std::make_unique<PymodbusSlave>(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave->ok()) << slave->log();
    // Copied now because the expected detail text needs it after the slave is gone.
    const int port = slave->port();
    CMainFrame frame;
    frame.show();
    ASSERT_NE(Open(frame, "plc", port), nullptr);
    slave.reset();
    ASSERT_TRUE(kvui::WaitUntil([&] { return !messages.isEmpty(); }));
    // The message itself is the same for any link; the name and address travel separately through
    // the detail sink.
    EXPECT_EQ(messages, QStringList{QStringLiteral("TCP/IP Connection Terminated!")});
    EXPECT_EQ(details, QStringList{QStringLiteral("plc (127.0.0.1:%1)").arg(port)});
}

// A connect that fails keeps its text and says why under it.
TEST_F(FrameLinkTest, AFailedConnectSaysWhyUnderTheKeptText)
{
    // A port nothing listens on: refused.
    int refusedPort = 0;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
        refusedPort = ntohs(a.sin_port);
        ::close(fd); // bound, never listened: nothing takes the port
    }
    kvpeers::FullListener full; // its SYNs are dropped: timed out
    ASSERT_TRUE(full.hangs(std::chrono::milliseconds(300)));
    const struct
    {
        int port;
        const char* why;
    } cases[] = {{refusedPort, "connection refused"}, {full.port(), "timed out"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        messages.clear();
        details.clear();
        CMainFrame frame;
        frame.show();
        ConnectionSettings s = Tcp("plc", c.port);
        s.timeout = 500;
        s.connectInfo.timeout = 500;
        ASSERT_NE(frame.Core().OpenConnection(s), nullptr);
        ASSERT_TRUE(kvui::WaitUntil([&] { return !messages.isEmpty(); }, 5000));
        EXPECT_EQ(messages, QStringList{QStringLiteral("TCP/IP Connection Terminated!")});
        EXPECT_EQ(details, QStringList{QStringLiteral("plc (127.0.0.1:%1): %2").arg(c.port).arg(QLatin1String(c.why))});
        EXPECT_TRUE(frame.Core().connections.empty());
    }
}

TEST_F(FrameLinkTest, ConnectDialogStaysOpenOnAnInvalidIpAddress)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    CMainFrame frame;
    frame.show();
    // Worked out inside the timer, between the two accept() calls, because the dialog has closed
    // by the time the trigger returns.
    bool refused = false;
    QTimer::singleShot(0, &frame, [&] {
        auto* dialog = qobject_cast<CConnectDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* address = dialog->findChild<QLineEdit*>(ControlName(CConnectDlg::kAddress));
        dialog->findChild<QComboBox*>(ControlName(CConnectDlg::kConnectUsing))->setCurrentIndex(0);
        address->setText(QStringLiteral("no-such-host.invalid"));
        dialog->findChild<QLineEdit*>(ControlName(CConnectDlg::kServicePort))->setText(QString::number(slave.port()));
        dialog->findChild<QLineEdit*>(ControlName(CConnectDlg::kAlias))->setText(QStringLiteral("plc"));
        dialog->accept();
        // A refusal means the dialog is still up, one message was shown, and the address has the
        // focus with its whole text selected, so typing replaces it.
        refused = dialog->isVisible() && messages == QStringList{QStringLiteral("Invalid IP Address")} &&
                  dialog->focusWidget() == address && address->selectedText() == address->text();
        // What was typed is still there: only the address needs mending.
        address->setText(QStringLiteral("127.0.0.1"));
        dialog->accept();
    });
    frame.Action(CMainFrame::ID_CONNECT)->trigger();
    EXPECT_TRUE(refused) << messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(frame.Core().connections.size(), 1u);
    EXPECT_EQ(frame.Core().connections[0]->settings.name, QByteArray("plc"));
    EXPECT_EQ(frame.Core().connections[0]->settings.tcpPort, slave.port());
}

// A name no server answers for: the dialog refuses it with the same message
// once the connection's time-out is over, and meanwhile the open window goes
// on polling its own link and showing the replies.
TEST_F(FrameLinkTest, AnUnansweredHostNameLeavesTheWindowsWorking)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    CMainFrame frame;
    frame.show();
    ASSERT_NE(Open(frame, "plc", slave.port()), nullptr);
    CChildFrame* f = kvui::HoldingWindow(frame);
    ASSERT_TRUE(kvui::WaitUntil([&] { return kvui::ShowsPeerValues(f); }));
    // Answers after ten seconds, as a resolver without a name server does.
    const HostResolver::Lookup previous = HostResolver::SetLookup([](const QByteArray&) {
        std::this_thread::sleep_for(std::chrono::seconds(10));
        return HostResolver::Answer{HostResolver::Found::Address, htonl(INADDR_LOOPBACK)};
    });
    int32_t repliesDuring = -1;
    qint64 waited = -1;
    bool refused = false;
    QTimer::singleShot(0, &frame, [&] {
        auto* dialog = qobject_cast<CConnectDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* address = dialog->findChild<QLineEdit*>(ControlName(CConnectDlg::kAddress));
        dialog->findChild<QComboBox*>(ControlName(CConnectDlg::kConnectUsing))->setCurrentIndex(0);
        address->setText(QStringLiteral("quiet.test"));
        const int32_t before = f->Document()->Poll().ResponseCount();
        QElapsedTimer clock;
        clock.start();
        dialog->accept(); // the slave response time-out: 2000 ms
        waited = clock.elapsed();
        repliesDuring = f->Document()->Poll().ResponseCount() - before;
        refused = dialog->isVisible() && messages == QStringList{QStringLiteral("Invalid IP Address")} &&
                  dialog->focusWidget() == address;
        dialog->reject();
    });
    frame.Action(CMainFrame::ID_CONNECT)->trigger();
    HostResolver::SetLookup(previous);
    EXPECT_TRUE(refused) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_GE(waited, 1800);
    EXPECT_LT(waited, 8000);
    EXPECT_GE(repliesDuring, 2) << "the window's link stood still while the name was looked up";
    EXPECT_EQ(frame.Core().connections.size(), 1u);
}

TEST_F(FrameLinkTest, ConnectDialogAfterTheDemoStartOffersTheDemosLink)
{
    // Port 0 lets the system pick a free port; sim.port() then gives the real one for the command
    // line.
    kvpeers::Kvsim sim({"--tcp", "127.0.0.1:0", "--demo", "--quiet"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    const auto options = CKestrov64App::ParseCommandLine({QStringLiteral("kestrov64"), QStringLiteral("--demo-connect"),
                                                          QStringLiteral("127.0.0.1:%1").arg(sim.port())});
    CKestrov64App app;
    ASSERT_TRUE(app.InitInstance(options));
    QString address, port, alias;
    // The texts are copied out while the dialog exists, and reject() closes it without opening a
    // second link.
    QTimer::singleShot(0, app.MainFrame(), [&] {
        auto* dialog = qobject_cast<CConnectDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        address = dialog->findChild<QLineEdit*>(ControlName(CConnectDlg::kAddress))->text();
        port = dialog->findChild<QLineEdit*>(ControlName(CConnectDlg::kServicePort))->text();
        alias = dialog->findChild<QLineEdit*>(ControlName(CConnectDlg::kAlias))->text();
        dialog->reject();
    });
    app.MainFrame()->Action(CMainFrame::ID_CONNECT)->trigger();
    EXPECT_EQ(address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(port, QString::number(sim.port()));
    // Address and port come from the demo's link, but the alias is left blank.
    EXPECT_EQ(alias, QString());
}

// The document owns its modified state; the window mirrors it and asks at
// close only while it is set.
TEST_F(FrameLinkTest, TheDocumentOwnsModifiedAndTheWindowMirrorsIt)
{
    int asked = 0;
    CMainFrame::SetSavePrompt([&](QWidget*, const QString&) {
        ++asked;
        return int(QMessageBox::No);
    });
    CMainFrame frame;
    frame.show();
    CChildFrame* f = frame.NewDocument();
    kvui::Settle();
    CKestrov64Doc* doc = f->Document();
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(f->isWindowModified());
    // An edit in the definition pane marks the document.
    emit f->PointView()->documentModified();
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(f->isWindowModified());
    // Whoever changes the document without a window marks it the same way.
    doc->SetModified(false);
    EXPECT_FALSE(f->isWindowModified());
    doc->SetModified();
    EXPECT_TRUE(f->IsModified());
    // Display options are not edits.
    frame.OnDisplayFormat(1);
    doc->SetModified(false);
    frame.OnDisplayFormat(3);
    frame.OnHexAddresses();
    frame.OnShowTraffic(1);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->Display().Format(), 3);
    EXPECT_EQ(doc->Display().HexAddresses(), 1);
    EXPECT_EQ(doc->Display().ShowTraffic(), 1);
    EXPECT_EQ(frame.Core().displayDefaults.displayFormat, 3);
    EXPECT_EQ(frame.Core().displayDefaults.hexAddresses, 1);
    EXPECT_EQ(frame.Core().displayDefaults.showTraffic, 1);
    EXPECT_TRUE(f->close());
    EXPECT_EQ(asked, 0);
    CChildFrame* g = frame.NewDocument();
    g->Document()->SetModified();
    EXPECT_TRUE(g->close());
    EXPECT_EQ(asked, 1);
}

} // namespace
