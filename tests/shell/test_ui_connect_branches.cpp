// The ways to connect besides modbus/TCP over IPv4 and a COM port, driven
// through the main frame like a user would: modbus/TCP over IPv6, the secure
// server with a client certificate picked in Security Credentials, a TelNet
// terminal server, and a dial-up modem with its Connection Status dialog.
// Each runs against a real peer (pymodbus, kvsim), and each way's failures
// are checked for the message the user gets and for what is left behind.
#include "shell/test_ui_env.h"
#include "shell/test_ui_scanwindow.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "link/CConnect.h"
#include "link/ResultText.h"
#include "link/ui/CCertDlg.h"
#include "link/ui/CConnStatus.h"
#include "link/ui/CConnectDlg.h"
#include "link/ui/CDisconnectDlg.h"
#include "link/ui/CProtoDlg.h"
#include "peers/PeerFixture.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ui/CKestrov64View.h"
#include "shell/SettingsFile.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"
#include "tarquel/tarquel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTimer>

#include <csignal>
#include <functional>
#include <iostream>
#include <optional>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {
using kvpeers::Certs;
using kvpeers::Kvsim;
using kvpeers::PymodbusSlave;

// Connect looks these entries up with findText, so they must equal the items of the dialog's list
// to the letter. A text that differs ends in the "no entry" failure.
const QString kTcpEntry = QStringLiteral("Remote modbusTCP Server");
const QString kSecureEntry = QStringLiteral("SECURE modbusTCP Server");
const QString kTelnetEntry = QStringLiteral("Remote TELNET Server");
// Unlike the other entries, this one is in the list because ListModem wrote it to the profile
// under the same name.
const QString kModemEntry = QStringLiteral("Hayes Accura 56K");
const QString kNumber = QStringLiteral("5551234");
// Expected in two situations: when the peer of an open link goes away, and when nothing listens at
// the address of a TelNet or raw TCP connect.
const QString kTerminated = QStringLiteral("TCP/IP Connection Terminated!");
const QString kUnconnected = QStringLiteral("Kestrov64 - UNCONNECTED");

// Finds a dialog's control by the object name that belongs to its numeric id. The result is null
// when no child has that name or the child is of another type, and most callers use it unchecked,
// so a wrong id or type crashes the test instead of failing it.
template <typename T>
T* Control(QWidget* dialog, int id)
{
    return dialog->findChild<T*>(ControlName(id));
}

// QSettings cannot be copied; returning it by value works because C++17 builds the object directly
// in the caller. Each call opens the same store, and changes are written out at the latest when
// the returned object is destroyed.
QSettings Profile()
{
    return QSettings(QStringLiteral("Orvanti"), QStringLiteral("Kestrov64"));
}

// What the user does in Connection Details (and the dialogs it opens).
struct Choice
{
    // The tests fill this with designated initializers, which must follow the order of the fields
    // here. Fields left out keep their defaults, and those mean that Connect leaves the matching
    // dialog closed or the preset port alone.
    QString entry;   // in "Connect Using:"
    QString address; // IP address, host name or phone number
    int port = 0;    // 0: leave what the list choice put there
    bool ipv6 = false;
    QString alias;
    // An index into the radio buttons listed in ChooseMode: 0 standard ASCII, 1 standard RTU, 2
    // and 3 the Dan variants of the same two.
    int mode = -1;     // picked in Protocol Selections; -1: not opened
    QString cert, key; // picked with Browse in Security Credentials; empty: not opened
    bool raw = false;  // "Raw TCP (no TelNet)", where it is offered
};

// Collects the program's messages in messages and answers the certificate file chooser from picks.
// The static helpers drive the main frame and its modal dialogs; Connect and PickCredentials are
// members because the latter fills picks.
class ConnectBranchesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(SettingsFile::DefaultPath());
        // The modem list is in the profile and not in the settings file, so it is removed
        // separately. An entry left by an earlier run would otherwise be read by the next frame.
        Profile().remove(QStringLiteral("Modems"));
        previousSink =
            DataExchange::SetMessageSink([this](QWidget*, const QString&, const QString& text) { messages << text; });
        previousChooser = CCertDlg::SetFileChooser([this](QWidget*, const QString&, const QString&) {
            return picks.isEmpty() ? QString() : picks.takeFirst();
        });
    }
    void TearDown() override
    {
        DataExchange::SetMessageSink(previousSink);
        CCertDlg::SetFileChooser(previousChooser);
        Profile().remove(QStringLiteral("Modems"));
        TqClearLineDevices();
    }

    // Each case starts like the first start of the program: no settings file.
    static void FirstStart() { QFile::remove(SettingsFile::DefaultPath()); }

    // A modem on a serial device, as the profile store lists them.
    static void ListModem(const QString& name, const QString& device)
    {
        // Must run before the CMainFrame is built, since the frame reads the modem lines as it is
        // constructed. The entry goes to index 0, so a second call replaces the first modem
        // instead of adding one. The store is written out when profile goes out of scope.
        QSettings profile = Profile();
        profile.beginWriteArray(QStringLiteral("Modems"));
        profile.setArrayIndex(0);
        profile.setValue(QStringLiteral("name"), name);
        profile.setValue(QStringLiteral("device"), device);
        profile.endArray();
    }

    static std::string Seen(const CChildFrame* f)
    {
        // Status, first cell and title in one line for failure texts, so that a timeout shows how
        // far the window got.
        return (f->ScanView()->StatusText() + QStringLiteral(" | ") + f->ScanView()->CellText(0) +
                QStringLiteral(" | ") + f->Document()->title)
            .toStdString();
    }

    // Holding registers 1..10 of kvsim get the values pymodbus serves there.
    static bool LoadPeerTable(const Kvsim& sim)
    {
        // Builds one command of the form "set hr 1 v1 v2 ... v10". The protocol counts addresses
        // from 0, so addresses 0 to 9 fill registers 1 to 10 and kvsim then passes the same
        // ShowsPeerValues check as pymodbus.
        std::string command = "set hr 1";
        for (uint32_t a = 0; a < 10; ++a)
            command += " " + std::to_string(kvpeers::wireHolding(a));
        // Tries up to three times and reports false if no reply was good. rfind with position 0
        // can match only at the start, so the test means "begins with ok".
        for (int attempt = 0; attempt < 3; ++attempt)
            if (sim.control(command).rfind("ok", 0) == 0)
                return true;
        return false;
    }

    // Picks a protocol mode in Protocol Selections, opened from the Connect dialog.
    static void ChooseMode(CConnectDlg* dialog, int mode)
    {
        // The order defines what a mode number means throughout these tests. There is no range
        // check, so mode must be 0 to 3.
        static const int radios[] = {CProtoDlg::kStdAscii, CProtoDlg::kStdRtu, CProtoDlg::kDanAscii,
                                     CProtoDlg::kDanRtu};
        bool chosen = false;
        // The click below does not return until the modal dialog has closed, so the driving code
        // has to be queued first. The zero timer fires inside the dialog's own event loop, when it
        // is the active modal widget. The references stay valid because this function is still
        // waiting in click().
        QTimer::singleShot(0, dialog, [&] {
            auto* proto = qobject_cast<CProtoDlg*>(QApplication::activeModalWidget());
            if (!proto)
                return;
            Control<QRadioButton>(proto, radios[mode])->click();
            chosen = true;
            Control<QPushButton>(proto, 1)->click();
        });
        Control<QPushButton>(dialog, CConnectDlg::kProtocol)->click();
        EXPECT_TRUE(chosen) << "Protocol Selections did not open";
        // Read after the inner dialog has closed, so it checks that the choice reached the Connect
        // dialog and not just that a button was pressed.
        EXPECT_EQ(dialog->Values().mode, mode);
    }

    // Browses for the certificate and the key in Security Credentials.
    void PickCredentials(CConnectDlg* dialog, const QString& cert, const QString& key)
    {
        // The chooser takes from the front, so the certificate must be queued first and its Browse
        // button pressed first. In another order the key path would land in the certificate field.
        picks = {cert, key};
        bool chosen = false;
        QTimer::singleShot(0, dialog, [&] {
            auto* certs = qobject_cast<CCertDlg*>(QApplication::activeModalWidget());
            if (!certs)
                return;
            EXPECT_EQ(certs->windowTitle(), QStringLiteral("Enter Paths to Security Certificates"));
            Control<QPushButton>(certs, CCertDlg::kCertBrowse)->click();
            Control<QPushButton>(certs, CCertDlg::kKeyBrowse)->click();
            chosen = true;
            Control<QPushButton>(certs, 1)->click();
        });
        Control<QPushButton>(dialog, CConnectDlg::kSecurity)->click();
        EXPECT_TRUE(chosen) << "Security Credentials did not open";
        // The dialog's values hold paths as bytes in the local 8-bit encoding, so the expected
        // paths are converted the same way before comparing.
        EXPECT_EQ(dialog->Values().certFile, cert.toLocal8Bit());
        EXPECT_EQ(dialog->Values().keyFile, key.toLocal8Bit());
    }

    // Runs Connection > Connect and fills the dialog like a user would. Comes
    // back when every dialog the command opened (a modem's status too) is closed.
    void Connect(CMainFrame& frame, const Choice& c)
    {
        // Queues the code that fills the dialog before triggering the command, because trigger()
        // returns only after the modal dialogs have closed. If a different dialog, or none, is
        // active when the timer fires, driven stays false and the check after the trigger reports
        // it.
        bool driven = false;
        QTimer::singleShot(0, &frame, [&] {
            auto* dialog = qobject_cast<CConnectDlg*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            auto* list = Control<QComboBox>(dialog, CConnectDlg::kConnectUsing);
            const int index = list->findText(c.entry);
            if (index < 0) {
                // The dialog has to be closed on this path too, or trigger() would wait for a user
                // who is not there.
                ADD_FAILURE() << "no entry " << c.entry.toStdString();
                dialog->reject();
                return;
            }
            // The entry is chosen before the fields are filled, because choosing it presets the
            // port and decides which controls are enabled. Done later, it could overwrite what the
            // test typed.
            list->setCurrentIndex(index);
            Control<QLineEdit>(dialog, CConnectDlg::kAddress)->setText(c.address);
            if (c.port)
                Control<QLineEdit>(dialog, CConnectDlg::kServicePort)->setText(QString::number(c.port));
            // The address family is clicked where the entry offers one. IPv4 is clicked explicitly
            // as well, so the result does not depend on what the dialog had preset.
            if (Control<QRadioButton>(dialog, CConnectDlg::kIpv6)->isEnabled())
                Control<QRadioButton>(dialog, c.ipv6 ? CConnectDlg::kIpv6 : CConnectDlg::kIpv4)->click();
            // The box is optional: it is looked up with a null check and set where it is enabled.
            // Unticking matters as much as ticking, so a plain TelNet case is not run raw because
            // of a remembered value.
            if (auto* raw = Control<QCheckBox>(dialog, CConnectDlg::kRawTcp); raw && raw->isEnabled())
                raw->setChecked(c.raw);
            // The alias comes preset with the last connection's name.
            Control<QLineEdit>(dialog, CConnectDlg::kAlias)->setText(c.alias);
            if (c.mode >= 0)
                ChooseMode(dialog, c.mode);
            if (!c.cert.isEmpty())
                PickCredentials(dialog, c.cert, c.key);
            driven = true;
            Control<QPushButton>(dialog, 1)->click();
        });
        frame.Action(CMainFrame::ID_CONNECT)->trigger();
        EXPECT_TRUE(driven) << "the Connect dialog did not open";
        // Catches a dialog that the command left open, which would otherwise take the place of the
        // one the next step looks for.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    // Connection > Disconnect, choosing the preselected (last) connection.
    static void DisconnectLast(CMainFrame& frame)
    {
        // Driven by a queued timer in the way Connect is. The dialog's preselection is accepted as
        // it stands, so with several connections open this would close just the preselected one.
        bool driven = false;
        QTimer::singleShot(0, &frame, [&] {
            auto* dialog = qobject_cast<CDisconnectDlg*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            driven = true;
            Control<QPushButton>(dialog, 1)->click();
        });
        frame.Action(CMainFrame::ID_DISCONNECT)->trigger();
        EXPECT_TRUE(driven) << "the Disconnect dialog did not open";
    }

    static QString Pane(CMainFrame& frame)
    {
        // Idle processing is run by hand first, so that the pane reflects the current state and
        // not that of the last idle pass.
        frame.OnIdle();
        return frame.PaneText(0);
    }

    QStringList messages;
    QStringList picks;
    DataExchange::MessageSink previousSink;
    CCertDlg::FileChooser previousChooser;
};

// The peer of one case: a pymodbus slave or kvsim.
struct Peer
{
    // One of the two is filled with emplace after construction, since which peer runs is decided
    // per case. If both were filled, the slave would win in the methods below.
    std::optional<PymodbusSlave> slave;
    std::optional<Kvsim> sim;

    // With neither peer filled, ok() is false and log() is empty, which lets a case without a peer
    // still print its log. process() has no such fallback: it dereferences sim, so call it only
    // when a peer was started.
    bool ok() const { return slave ? slave->ok() : sim && sim->ok(); }
    std::string log() const { return slave ? slave->log() : sim ? sim->log() : std::string(); }
    kvpeers::Process& process() { return slave ? slave->process() : sim->process(); }
};

// Watches for the Connection Status dialog while a call is being set up and
// lets the test act on it once, as the user looking at it would.
class StatusWatch
{
public:
    // Has to exist before the call is started, because starting it blocks in the dialog's event
    // loop. The timer keeps firing inside that loop and looks for the dialog every 5 ms. A dialog
    // that opens and closes between two ticks is missed, which is why the tests stop the modem
    // first.
    explicit StatusWatch(std::function<void(CConnStatus*)> act = {}) : act_(std::move(act))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* status = qobject_cast<CConnStatus*>(QApplication::activeModalWidget());
            if (!status || seen)
                return;
            // Set before act_ runs, so that a later tick, even one from an event loop inside act_,
            // does not act a second time. The texts are copied before act_ as well, since it may
            // close the dialog or let the call move on.
            seen = true;
            caption = status->windowTitle();
            number = Control<QLabel>(status, CConnStatus::kNumber)->text();
            state = status->StateText();
            if (act_)
                act_(status);
        });
        timer_.start(5);
    }

    // False after the call means the dialog was not caught, and the texts are then empty.
    bool seen = false;
    QString caption, number, state;

private:
    std::function<void(CConnStatus*)> act_;
    QTimer timer_;
};

// A stopped peer is resumed whatever happens to the test.
struct Resume
{
    // A stopped process does not act on an ordinary termination request until it is continued, so
    // an ASSERT that leaves the test early must not leave the peer stopped. Continuing a process
    // that already runs changes nothing.
    kvpeers::Process& process;
    ~Resume() { process.signal(SIGCONT); }
};

// One row of the table: the peer to start, what the user enters, and the settings the connection
// must end up with. The rows are filled by position, so a new field belongs at the end with a
// default, as isRaw has.
struct NetworkWay
{
    const char* why;
    enum Kind
    {
        PymodbusTcp6,
        PymodbusTls,
        KvsimTelnet,
        KvsimTelnet6Ascii,
        KvsimRaw,
        KvsimRaw6Ascii
    } peer;
    Choice choice;
    QByteArray name; // of the connection
    // Compared one by one with the stored settings. A raw connection has both isTelnet and isRaw
    // set, because it is made from the TelNet entry.
    int isTcp, isSecure, isTelnet;
    int mode; // kept with the connection
    int isRaw = 0;
};

// Takes each way through a whole life: connect by dialog, see the peer's values, disconnect,
// QuickConnect, then lose the peer. The frame and the peer are new for each row, so a row does not
// inherit a connection from the one before.
TEST_F(ConnectBranchesTest, NetworkWaysShowThePeersValuesReconnectAndEndWhenThePeerGoes)
{
    const Certs& certs = Certs::shared();
    ASSERT_TRUE(certs.ok()) << certs.error();
    const QString clientCert = QString::fromStdString(certs.clientCert);
    const QString clientKey = QString::fromStdString(certs.clientKey);
    const NetworkWay ways[] = {
        // Over IPv6 the mode chosen in Protocol Selections goes to the library.
        {"modbus/TCP over IPv6",
         NetworkWay::PymodbusTcp6,
         {.entry = kTcpEntry, .address = QStringLiteral("::1"), .ipv6 = true, .mode = 0},
         "::1",
         1,
         0,
         0,
         0},
        {"secure server with a client certificate",
         NetworkWay::PymodbusTls,
         {.entry = kSecureEntry,
          .address = QStringLiteral("localhost"),
          .alias = QStringLiteral("Plant TLS"),
          .mode = 1,
          .cert = clientCert,
          .key = clientKey},
         "Plant TLS",
         0,
         1,
         0,
         1},
        {"TelNet terminal server, RTU frames",
         NetworkWay::KvsimTelnet,
         {.entry = kTelnetEntry, .address = QStringLiteral("127.0.0.1"), .mode = 1},
         "127.0.0.1",
         0,
         0,
         1,
         1},
        {"TelNet terminal server over IPv6, ASCII frames",
         NetworkWay::KvsimTelnet6Ascii,
         {.entry = kTelnetEntry, .address = QStringLiteral("::1"), .ipv6 = true, .mode = 0},
         "::1",
         0,
         0,
         1,
         0},
        // A device server in raw TCP mode: the TelNet entry with "Raw TCP (no TelNet)".
        {"raw TCP device server, RTU frames",
         NetworkWay::KvsimRaw,
         {.entry = kTelnetEntry, .address = QStringLiteral("127.0.0.1"), .mode = 1, .raw = true},
         "127.0.0.1",
         0,
         0,
         1,
         1,
         1},
        {"raw TCP device server over IPv6, ASCII frames",
         NetworkWay::KvsimRaw6Ascii,
         {.entry = kTelnetEntry, .address = QStringLiteral("::1"), .ipv6 = true, .mode = 0, .raw = true},
         "::1",
         0,
         0,
         1,
         0,
         1},
    };
    for (const NetworkWay& w : ways) {
        SCOPED_TRACE(w.why);
        const bool ipv6 = w.choice.ipv6;
        // Prints a line and goes on with the next row. GTEST_SKIP would return from the test and
        // drop the IPv4 rows too.
        if (ipv6 && !kvpeers::haveIpv6Loopback()) {
            std::cout << "[ SKIPPED  ] " << w.why << ": no IPv6 loopback here\n";
            continue;
        }
        // Declared before the frame so that it is destroyed after it; the frame closes down while
        // the peer object still exists.
        Peer peer;
        switch (w.peer) {
        case NetworkWay::PymodbusTcp6:
            peer.slave.emplace(PymodbusSlave::Kind::Tcp, PymodbusSlave::Options{.host = "::1"});
            break;
        case NetworkWay::PymodbusTls:
            peer.slave.emplace(PymodbusSlave::Kind::Tls, PymodbusSlave::Options{.certs = &certs});
            break;
        case NetworkWay::KvsimTelnet:
            // Port 0 lets the system pick a free port, which portOf reads back later. The framing
            // has to agree with the row's mode: "rtu" goes with mode 1 and "ascii" with mode 0, or
            // no frame would be understood.
            peer.sim.emplace(
                std::vector<std::string>{"--telnet", "127.0.0.1:0", "--framing", "rtu", "--control", "0", "--quiet"});
            break;
        case NetworkWay::KvsimTelnet6Ascii:
            peer.sim.emplace(
                std::vector<std::string>{"--telnet", "[::1]:0", "--framing", "ascii", "--control", "0", "--quiet"});
            break;
        case NetworkWay::KvsimRaw:
            peer.sim.emplace(
                std::vector<std::string>{"--raw", "127.0.0.1:0", "--framing", "rtu", "--control", "0", "--quiet"});
            break;
        case NetworkWay::KvsimRaw6Ascii:
            peer.sim.emplace(
                std::vector<std::string>{"--raw", "[::1]:0", "--framing", "ascii", "--control", "0", "--quiet"});
            break;
        }
        ASSERT_TRUE(peer.ok()) << peer.log();
        // Only kvsim needs its registers loaded. The pymodbus slave already serves the values that
        // ShowsPeerValues expects.
        if (peer.sim) {
            ASSERT_TRUE(LoadPeerTable(*peer.sim)) << peer.sim->log();
        }
        Choice choice = w.choice;
        choice.port = peer.slave ? peer.slave->port() : peer.sim->portOf(w.isRaw ? "raw" : "telnet");
        // The fixture lives through the whole loop, so messages of the previous row and the
        // settings its frame may have saved are cleared here, before the new frame is built.
        messages.clear();
        FirstStart();

        CMainFrame frame;
        frame.show();
        CChildFrame* f = kvui::HoldingWindow(frame);
        Connect(frame, choice);
        ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString() << "\n" << peer.log();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr); // the wait cursor of a secure connect is gone
        ASSERT_EQ(frame.Core().connections.size(), 1u);
        // A reference into the connection, valid until the disconnect further down. The checks
        // after that go through connections[0] again, because QuickConnect makes a new connection.
        const ConnectionSettings& s = frame.Core().connections[0]->settings;
        EXPECT_EQ(s.name, w.name);
        EXPECT_EQ(s.address, choice.address.toLatin1());
        EXPECT_EQ(s.tcpPort, choice.port);
        EXPECT_EQ(s.isIpv6, ipv6 ? 1 : 0);
        EXPECT_EQ(s.isTcp, w.isTcp);
        EXPECT_EQ(s.isSecure, w.isSecure);
        EXPECT_EQ(s.isTelnet, w.isTelnet);
        EXPECT_EQ(s.isRaw, w.isRaw);
        EXPECT_EQ(s.isModem, 0);
        EXPECT_EQ(s.mode, w.mode);
        // The certificate path is kept for the ways that use none as well, and is then the default
        // "client.crt".
        EXPECT_EQ(s.certFile, choice.cert.isEmpty() ? QByteArray("client.crt") : choice.cert.toLocal8Bit());

        const QString title = QStringLiteral("Kestrov641 (%1)").arg(QString::fromLatin1(w.name));
        ASSERT_TRUE(kvui::WaitUntil([&] { return kvui::ShowsPeerValues(f); }, 15000)) << Seen(f) << "\n" << peer.log();
        EXPECT_EQ(f->Document()->title, title);
        EXPECT_EQ(f->windowTitle(), title);
        // Values made of 0xFF bytes cross a raw device server whole (TelNet doubling would break the frame).
        const auto showsFF = [&] { return f->ScanView()->CellText(4) == QStringLiteral("40005: <65535>"); };
        if (w.isRaw) {
            // Register 5 is the fifth cell, index 4, displayed as 40005. The value 65535 puts two
            // 0xFF bytes on the wire.
            ASSERT_EQ(peer.sim->control("set hr 5 65535").rfind("ok", 0), 0u);
            ASSERT_TRUE(kvui::WaitUntil(showsFF, 15000)) << Seen(f) << "\n" << peer.log();
        }
        // The pane names the address typed, the title the connection.
        EXPECT_EQ(Pane(frame), QStringLiteral("Kestrov64 - (%1)").arg(choice.address));
        EXPECT_EQ(frame.windowTitle(), QStringLiteral("Kestrov64 - ") + title);
        EXPECT_FALSE(frame.Action(CMainFrame::ID_QUICK_CONNECT)->isEnabled());

        // Disconnect, then QuickConnect opens the same settings again, with
        // the certificate picked before.
        DisconnectLast(frame);
        EXPECT_TRUE(frame.Core().connections.empty());
        // The scan window outlives its connection: it stays open, reports that it is not
        // connected, and is expected to pick up the new connection after QuickConnect.
        EXPECT_EQ(f->ScanView()->StatusText(), ResultText(ResultCode::NotConnected));
        EXPECT_EQ(f->Document()->title, QStringLiteral("Kestrov641 (Not Connected)"));
        EXPECT_EQ(Pane(frame), kUnconnected);
        ASSERT_TRUE(frame.Action(CMainFrame::ID_QUICK_CONNECT)->isEnabled());
        frame.Action(CMainFrame::ID_QUICK_CONNECT)->trigger();
        ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(frame.Core().connections.size(), 1u);
        EXPECT_EQ(frame.Core().connections[0]->settings.name, w.name);
        // Title and values are awaited together, since the cells alone could still show what was
        // read before the disconnect.
        ASSERT_TRUE(kvui::WaitUntil([&] { return kvui::ShowsPeerValues(f) && f->Document()->title == title; }, 15000))
            << Seen(f) << "\n"
            << peer.log();
        // QuickConnect shows the connection's name.
        EXPECT_EQ(Pane(frame), QStringLiteral("Kestrov64 - (%1)").arg(QString::fromLatin1(w.name)));
        // The raw flag must survive the round trip through the quick settings. The peer still
        // holds 65535 in register 5, so seeing it again proves that the reopened link really is
        // raw.
        EXPECT_EQ(frame.Core().connections[0]->settings.isRaw, w.isRaw);
        if (w.isRaw) {
            EXPECT_TRUE(kvui::WaitUntil(showsFF, 15000)) << Seen(f);
        }

        // The peer goes away under the program. (Killed outright, not
        // stopped: the fixture stops it once more.)
        peer.process().signal(SIGKILL);
        ASSERT_TRUE(kvui::WaitUntil([&] { return !messages.isEmpty(); }, 15000)) << Seen(f);
        // Comparing the whole list also checks the count: losing the peer must be reported once
        // and not again for each failed poll.
        EXPECT_EQ(messages, QStringList{kTerminated});
        // The window learns of the loss on its own and possibly after the message, so its status
        // is awaited before the rest is checked.
        ASSERT_TRUE(kvui::WaitUntil([&] {
            return f->ScanView()->StatusText() == ResultText(ResultCode::NotConnected);
        })) << Seen(f);
        EXPECT_TRUE(frame.Core().connections.empty());
        EXPECT_EQ(f->Document()->title, QStringLiteral("Kestrov641 (Not Connected)"));
        EXPECT_EQ(Pane(frame), kUnconnected);
        EXPECT_TRUE(frame.Action(CMainFrame::ID_QUICK_CONNECT)->isEnabled());
    }
}

// One row of the refusal table: who answers, what is entered, which certificate is offered and the
// message that must result.
struct NetworkRefusal
{
    const char* why;
    enum Kind
    {
        None,
        // None starts no peer at all. The two kvsim kinds present a server certificate the program
        // must reject, while the pymodbus kind is a good server, so there the fault is on the
        // client's side.
        PymodbusTls,
        KvsimTlsUntrusted,
        KvsimTlsExpired
    } peer;
    Choice choice; // port filled in from the peer (a free port when none)
    enum Certificate
    {
        // Default leaves the paths empty, so Connect does not open Security Credentials and the
        // dialog's own default paths are used.
        Default,
        Client,
        Foreign
    } certificate;
    QString message; // exact, or its start when it ends in "*"
};

// Checks for each row that one message is shown, that no connection remains, and that window
// title, status pane and QuickConnect look as they did before the attempt.
TEST_F(ConnectBranchesTest, NetworkWaysThatFailSayWhyAndLeaveNothingOpen)
{
    const Certs& certs = Certs::shared();
    ASSERT_TRUE(certs.ok()) << certs.error();
    const QString host = QStringLiteral("localhost");
    const NetworkRefusal refusals[] = {
        // Connect without ever opening Security Credentials: the default
        // paths name no file here.
        {"secure server, no certificate picked",
         NetworkRefusal::PymodbusTls,
         {.entry = kSecureEntry, .address = host},
         NetworkRefusal::Default,
         QStringLiteral("Certificate file \"client.crt\" not found")},
        {"secure server whose certificate no CA of ours signed",
         NetworkRefusal::KvsimTlsUntrusted,
         {.entry = kSecureEntry, .address = host},
         NetworkRefusal::Client,
         QStringLiteral("certificate verify failed: *")},
        {"secure server with an expired certificate",
         NetworkRefusal::KvsimTlsExpired,
         {.entry = kSecureEntry, .address = host},
         NetworkRefusal::Client,
         QStringLiteral("certificate verify failed: certificate has expired")},
        // On TLS 1.3 the server judges our certificate after our side of
        // the handshake: the connect waits for that and fails with it.
        {"secure server that does not trust our certificate",
         NetworkRefusal::PymodbusTls,
         {.entry = kSecureEntry, .address = host},
         NetworkRefusal::Foreign,
         QStringLiteral("the server did not accept the client certificate: *")},
        {"TelNet server that is not there",
         NetworkRefusal::None,
         {.entry = kTelnetEntry, .address = QStringLiteral("127.0.0.1")},
         NetworkRefusal::Default,
         kTerminated},
        {"modbus/TCP over IPv6 without an address",
         NetworkRefusal::None,
         {.entry = kTcpEntry, .address = QString(), .ipv6 = true},
         NetworkRefusal::Default,
         QStringLiteral("modbus/TCP Connection Failed")},
        {"TelNet over IPv6 without an address",
         NetworkRefusal::None,
         {.entry = kTelnetEntry, .address = QString(), .ipv6 = true},
         NetworkRefusal::Default,
         QStringLiteral("TelNet Connection Failed")},
        {"raw TCP device server that is not there",
         NetworkRefusal::None,
         {.entry = kTelnetEntry, .address = QStringLiteral("127.0.0.1"), .raw = true},
         NetworkRefusal::Default,
         kTerminated},
        {"raw TCP over IPv6 without an address",
         NetworkRefusal::None,
         {.entry = kTelnetEntry, .address = QString(), .ipv6 = true, .raw = true},
         NetworkRefusal::Default,
         QStringLiteral("Raw TCP Connection Failed")},
    };
    for (const NetworkRefusal& r : refusals) {
        SCOPED_TRACE(r.why);
        Peer peer;
        switch (r.peer) {
        case NetworkRefusal::None: break;
        case NetworkRefusal::PymodbusTls:
            peer.slave.emplace(PymodbusSlave::Kind::Tls, PymodbusSlave::Options{.certs = &certs});
            break;
        case NetworkRefusal::KvsimTlsUntrusted:
            peer.sim.emplace(std::vector<std::string>{"--tls", "0", "--cert", certs.untrustedCert, "--key",
                                                      certs.untrustedKey, "--quiet"});
            break;
        case NetworkRefusal::KvsimTlsExpired:
            peer.sim.emplace(std::vector<std::string>{"--tls", "0", "--cert", certs.expiredCert, "--key",
                                                      certs.expiredKey, "--quiet"});
            break;
        }
        // With no peer started, ok() would be false, so a row of kind None must not be asserted
        // on.
        if (r.peer != NetworkRefusal::None) {
            ASSERT_TRUE(peer.ok()) << peer.log();
        }
        Choice choice = r.choice;
        choice.port = peer.slave ? peer.slave->port() : peer.sim ? peer.sim->port() : kvpeers::freeTcpPort();
        if (r.certificate == NetworkRefusal::Client) {
            choice.cert = QString::fromStdString(certs.clientCert);
            choice.key = QString::fromStdString(certs.clientKey);
        } else if (r.certificate == NetworkRefusal::Foreign) {
            // Signed by nobody the server knows; ca.crt beside it still
            // lets us trust the server.
            choice.cert = QString::fromStdString(certs.untrustedCert);
            choice.key = QString::fromStdString(certs.untrustedKey);
        }
        messages.clear();
        FirstStart();

        CMainFrame frame;
        frame.show();
        CChildFrame* f = kvui::HoldingWindow(frame);
        Connect(frame, choice);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // Some refusals arrive after the dialog has closed, as when the connect is still under
        // way, so the message is awaited instead of expected at once.
        ASSERT_TRUE(kvui::WaitUntil([&] { return !messages.isEmpty(); }, 15000)) << peer.log();
        // A link that was handed out and then dropped is gone again too.
        ASSERT_TRUE(kvui::WaitUntil([&] { return frame.Core().connections.empty(); })) << Seen(f);
        // Counted after the connections are gone, so a second message sent while the link was
        // being dropped would show up here.
        ASSERT_EQ(messages.size(), 1) << messages.join(QLatin1Char('|')).toStdString();
        // The star marks an open end: "certificate verify failed: *" is cut to "certificate verify
        // failed: " and compared with the start of the message. The rest comes from the TLS side
        // and is left open. Without a star the whole text must match.
        if (r.message.endsWith(QLatin1Char('*')))
            EXPECT_TRUE(messages[0].startsWith(r.message.chopped(1))) << messages[0].toStdString();
        else
            EXPECT_EQ(messages[0], r.message);
        EXPECT_EQ(f->Document()->title, QStringLiteral("Kestrov641 (Not Connected)"));
        EXPECT_EQ(Pane(frame), kUnconnected);
        EXPECT_TRUE(frame.Action(CMainFrame::ID_QUICK_CONNECT)->isEnabled());
        // The certificate paths of the dialog are kept even when the secure
        // connect fails, so the next Connect offers them again.
        if (choice.entry == kSecureEntry) {
            // Without a pick the stored paths are the defaults client.crt and client.key, and not
            // empty strings.
            EXPECT_EQ(frame.Core().quickSettings.certFile,
                      choice.cert.isEmpty() ? QByteArray("client.crt") : choice.cert.toLocal8Bit());
            EXPECT_EQ(frame.Core().quickSettings.keyFile,
                      choice.key.isEmpty() ? QByteArray("client.key") : choice.key.toLocal8Bit());
        }
    }
}

// Follows one line through call, polling, carrier loss and a second call by QuickConnect. kvsim
// plays the modem on a pseudo-terminal, and is stopped and continued by signals so that the
// short-lived status dialog can be observed.
TEST_F(ConnectBranchesTest, ModemCallShowsItsStatusThenThePeersValuesAndEndsWhenTheCarrierDrops)
{
    Kvsim sim({"--modem-pty", "--modem-framing", "rtu", "--control", "0", "--quiet"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    ASSERT_TRUE(LoadPeerTable(sim)) << sim.log();
    // Listed before the frame is built, since the frame reads the modem lines when it is
    // constructed.
    ListModem(kModemEntry, QString::fromStdString(sim.pathOf("modem")));

    CMainFrame frame; // reads the modem lines
    frame.show();
    CChildFrame* f = kvui::HoldingWindow(frame);
    // The modem is slow to answer (stopped) while the user reads the status.
    sim.process().signal(SIGSTOP);
    {
        Resume resume{sim.process()};
        // Continuing the modem from inside the dialog lets the call complete, which closes the
        // dialog and lets Connect return. Without it the blocked call would leave the test waiting
        // for the modem's answer.
        StatusWatch watch([&](CConnStatus*) { sim.process().signal(SIGCONT); });
        Connect(frame, {.entry = kModemEntry, .address = kNumber, .mode = 1});
        EXPECT_TRUE(watch.seen);
        EXPECT_EQ(watch.caption, QStringLiteral("Connection Status"));
        EXPECT_EQ(watch.number, kNumber);
        // Taken while the modem was still stopped, so it is the state before any answer.
        EXPECT_EQ(watch.state, QStringLiteral("Dialing"));
    }
    ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString() << "\n" << sim.log();
    ASSERT_EQ(frame.Core().connections.size(), 1u);
    const ConnectionSettings& s = frame.Core().connections[0]->settings;
    // Without an alias a modem connection is named "MODEM" and not after the number, which appears
    // in the status pane instead.
    EXPECT_EQ(s.name, QByteArray("MODEM"));
    EXPECT_EQ(s.isModem, 1);
    EXPECT_EQ(s.isTcp, 0);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.portNumber, 2); // the first line
    ASSERT_TRUE(kvui::WaitUntil([&] { return kvui::ShowsPeerValues(f); }, 15000)) << Seen(f) << "\n" << sim.log();
    EXPECT_EQ(f->Document()->title, QStringLiteral("Kestrov641 (MODEM)"));
    // The pane keeps the number dialled after the call connected.
    EXPECT_EQ(Pane(frame), QStringLiteral("Kestrov64 - (%1)").arg(kNumber));
    char state[100] = {};
    GetCallState(state, sizeof state);
    EXPECT_STREQ(state, "Connected");

    // The far end hangs up in the middle of a poll.
    ASSERT_EQ(sim.control("fault drop next=1").rfind("ok", 0), 0u) << sim.log();
    ASSERT_TRUE(kvui::WaitUntil([&] { return !messages.isEmpty(); }, 15000)) << Seen(f) << "\n" << sim.log();
    // A lost carrier has its own text, unlike a lost network peer, which gives kTerminated.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Connection Failed -- No Carrier")});
    EXPECT_TRUE(frame.Core().connections.empty());
    ASSERT_TRUE(kvui::WaitUntil([&] { return f->ScanView()->StatusText() == ResultText(ResultCode::NotConnected); }))
        << Seen(f);
    EXPECT_EQ(f->Document()->title, QStringLiteral("Kestrov641 (Not Connected)"));
    EXPECT_EQ(Pane(frame), kUnconnected);

    // QuickConnect dials the same number again.
    messages.clear();
    ASSERT_TRUE(frame.Action(CMainFrame::ID_QUICK_CONNECT)->isEnabled());
    // Stopped again for the second call, because otherwise the modem could answer before the watch
    // has seen the dialog.
    sim.process().signal(SIGSTOP);
    {
        Resume resume{sim.process()};
        StatusWatch watch([&](CConnStatus*) { sim.process().signal(SIGCONT); });
        // Opens no Connect dialog, so the helper is not needed. The trigger still blocks until the
        // status dialog closes, with the watch running inside it.
        frame.Action(CMainFrame::ID_QUICK_CONNECT)->trigger();
        EXPECT_TRUE(watch.seen);
        EXPECT_EQ(watch.number, kNumber);
    }
    ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString() << "\n" << sim.log();
    ASSERT_EQ(frame.Core().connections.size(), 1u);
    EXPECT_EQ(frame.Core().connections[0]->settings.name, QByteArray("MODEM"));
    ASSERT_TRUE(kvui::WaitUntil(
        [&] { return kvui::ShowsPeerValues(f) && f->Document()->title == QStringLiteral("Kestrov641 (MODEM)"); },
        15000))
        << Seen(f) << "\n"
        << sim.log();
    EXPECT_EQ(Pane(frame), QStringLiteral("Kestrov64 - (%1)").arg(kNumber));
}

// The user presses the button of the status dialog while the modem is silent. The call must end
// without a message or a connection, and an answer that comes late must change nothing.
TEST_F(ConnectBranchesTest, HangupWhileTheModemDialsAbandonsTheCall)
{
    Kvsim sim({"--modem-pty", "--control", "0", "--quiet"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    ListModem(kModemEntry, QString::fromStdString(sim.pathOf("modem")));
    CMainFrame frame;
    frame.show();
    CChildFrame* f = kvui::HoldingWindow(frame);
    sim.process().signal(SIGSTOP); // the call never gets an answer
    {
        // Leaving this block continues the modem. The checks inside it therefore run while the
        // modem is still silent, those after it once it can answer.
        Resume resume{sim.process()};
        StatusWatch watch([](CConnStatus* status) { Control<QPushButton>(status, 1)->click(); });
        Connect(frame, {.entry = kModemEntry, .address = kNumber, .mode = 1});
        EXPECT_TRUE(watch.seen);
        EXPECT_EQ(frame.Core().connectionText, QString());
    }
    // The modem is back: whatever it answers now reaches nobody.
    ASSERT_EQ(sim.control("ping").rfind("ok", 0), 0u) << sim.log();
    kvui::Settle();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(frame.Core().connections.empty());
    char state[100] = {};
    GetCallState(state, sizeof state);
    EXPECT_STREQ(state, "Hung Up");
    EXPECT_EQ(f->Document()->title, QStringLiteral("Kestrov641 (Not Connected)"));
    EXPECT_EQ(Pane(frame), kUnconnected);
    // The number is kept for QuickConnect even though the call was given up.
    EXPECT_EQ(frame.Core().quickSettings.name, kNumber.toLatin1());
}

struct CallFailure
{
    // Also the switch between two setups: with a text kvsim answers the call that way, with null
    // no modem is started and the listed device does not exist.
    const char* answer; // kvsim --modem-answer; null: the line's device is missing
    QString message;
};

// Each answer of the modem has to reach the user as its own call state, with no connection and no
// dialog left behind.
TEST_F(ConnectBranchesTest, ModemCallsThatFailSayTheCallState)
{
    const CallFailure failures[] = {
        {"busy", QStringLiteral("Connection Failed -- Busy")},
        {"no-carrier", QStringLiteral("Connection Failed -- No Carrier")},
        {"no-dialtone", QStringLiteral("Connection Failed -- No Dialtone")},
        {nullptr, QStringLiteral("Connection Failed -- Line Unavailable")},
    };
    for (const CallFailure& c : failures) {
        SCOPED_TRACE(c.answer ? c.answer : "no device");
        std::optional<Kvsim> sim;
        if (c.answer) {
            sim.emplace(std::vector<std::string>{"--modem-pty", "--modem-answer", c.answer, "--quiet"});
            ASSERT_TRUE(sim->ok()) << sim->log();
            // Replaces the entry of the previous pass, whose pseudo-terminal went away with its
            // kvsim.
            ListModem(kModemEntry, QString::fromStdString(sim->pathOf("modem")));
        } else {
            // A path in the test's own configuration directory where nothing is created, so
            // opening the line fails before anything is dialled.
            ListModem(kModemEntry, kvui::QtEnvironment::config->filePath(QStringLiteral("unplugged-modem")));
        }
        messages.clear();
        FirstStart();

        CMainFrame frame;
        frame.show();
        CChildFrame* f = kvui::HoldingWindow(frame);
        Connect(frame, {.entry = kModemEntry, .address = kNumber, .mode = 1});
        // The sim is empty in the pass without a device, so its log is printed only if there is
        // one.
        ASSERT_TRUE(kvui::WaitUntil([&] { return !messages.isEmpty(); }, 15000)) << (sim ? sim->log() : "");
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_TRUE(frame.Core().connections.empty());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(f->Document()->title, QStringLiteral("Kestrov641 (Not Connected)"));
        EXPECT_EQ(Pane(frame), kUnconnected);
        // The number typed is what a later QuickConnect dials.
        EXPECT_EQ(frame.Core().quickSettings.name, kNumber.toLatin1());
    }
}
} // namespace
