// The Connect command without its dialog: the values Connection Details
// hands back go straight to CConnectCommand, against real peers. The GUI
// tests drive the same branches through the dialog; these reach the cases
// the dialog makes roundabout (names taken twice over, a mode the IPv4 rule
// overrides, what a failure keeps, what the next dialog is preset with).
#include "link/test_connect_support.h"

#include "scan/ApplicationState.h"
#include "link/CConnectCommand.h"
#include "link/ConnectDlgValues.h"

using namespace kvtest;
using namespace kvpeers;

namespace {

struct Messages
{
    explicit Messages(CAppCore& app)
    {
        QObject::connect(&app, &CAppCore::message, [this](const QString&, const QString& t, const QString& d) {
            texts << t;
            details << d;
        });
    }
    QStringList texts;
    QStringList details;
};

ConnectDlgValues Tcp(const QByteArray& address, int port, const QByteArray& alias = {})
{
    ConnectDlgValues v;
    v.selected = 0;
    v.address = address;
    v.servicePort = port;
    v.alias = alias;
    return v;
}

ConnectDlgValues Com(int com, int mode = 1)
{
    ConnectDlgValues v;
    v.selected = v.lineDevices + 2 + com;
    v.mode = mode;
    v.timeout = 1000;
    return v;
}

TEST(ConnectCommand, NamesAreTheAliasOrTheAddressWithOneSuffixPerNamesake)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    CAppCore app;
    const struct
    {
        ConnectDlgValues values;
        QByteArray name;
    } cases[] = {
        {Tcp("127.0.0.1", slave.port()), "127.0.0.1"},       {Tcp("127.0.0.1", slave.port()), "127.0.0.1(1)"},
        {Tcp("127.0.0.1", slave.port()), "127.0.0.1(1)(1)"}, {Tcp("127.0.0.1", slave.port(), "plc"), "plc"},
        {Tcp("127.0.0.1", slave.port(), "plc"), "plc(1)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CConnectCommand(app, app).NameFor(c.values), c.name);
        CConnect* opened = app.Connect(c.values);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->settings.name, c.name);
    }
    // A serial entry without alias is named after its COM number.
    EXPECT_EQ(CConnectCommand(app, app).NameFor(Com(7)), "COMM7");
}

TEST(ConnectCommand, ModbusTcpOverIpv4RunsInTcpModeWhateverTheProtocolDialogSays)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    CAppCore app;
    ConnectDlgValues v = Tcp("127.0.0.1", slave.port());
    v.mode = 3;
    v.timeout = 1500;
    CConnect* c = app.Connect(v);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->settings.mode, 1);
    EXPECT_EQ(c->settings.connectInfo.mode, 1);
    EXPECT_EQ(c->settings.timeout, 1500);
    EXPECT_EQ(c->settings.connectInfo.timeout, 1500u);
    EXPECT_EQ(c->settings.isTcp, 1);
    EXPECT_EQ(app.quickSettings.mode, 1);
    // Network kinds put the address in the status pane, not the name.
    v.alias = "plc";
    ASSERT_NE(app.Connect(v), nullptr);
    EXPECT_EQ(app.connectionText, "127.0.0.1");
    EXPECT_EQ(app.quickSettings.name, "plc");
}

TEST(ConnectCommand, AFailedConnectKeepsOnlyWhatTheDialogAskedToKeep)
{
    CAppCore app;
    Messages messages(app);
    const ConnectionSettings before = app.quickSettings;

    // Secure: the certificate paths stay even though the connect fails.
    ConnectDlgValues secure = Tcp("127.0.0.1", freeTcpPort(), "tls");
    secure.selected = 1;
    secure.certFile = "/nonexistent/me.crt";
    secure.keyFile = "/nonexistent/me.key";
    EXPECT_EQ(app.Connect(secure), nullptr);
    EXPECT_TRUE(app.connections.empty());
    EXPECT_EQ(app.quickSettings.certFile, "/nonexistent/me.crt");
    EXPECT_EQ(app.quickSettings.keyFile, "/nonexistent/me.key");
    EXPECT_EQ(app.quickSettings.name, before.name);
    EXPECT_EQ(app.quickSettings.isTcp, before.isTcp);

    // Serial: the port settings stay.
    TqSetComPort(29, "/nonexistent/tty");
    ConnectDlgValues serial = Com(29);
    serial.serial.baud = 38400;
    EXPECT_EQ(app.Connect(serial), nullptr);
    EXPECT_EQ(app.quickSettings.serial.baud, 38400u);
    EXPECT_EQ(app.quickSettings.name, before.name);
    ASSERT_EQ(messages.texts.size(), 2);
    EXPECT_EQ(messages.texts[1], "Connection Failed!");
    // The box's detail names the connection that failed and where it went.
    EXPECT_EQ(messages.details[0], QStringLiteral("tls (127.0.0.1:%1)").arg(secure.servicePort));
    EXPECT_EQ(messages.details[1], "COMM29 (COM29)");
}

TEST(ConnectCommand, AnAddressThatResolvesToNothingIsRefusedBeforeAnyConnect)
{
    // The look-up is the tests' own (LoopbackResolver.h): no name leaves the machine.
    EXPECT_EQ(CConnectCommand::AddressProblem("127.0.0.1", 1000), QString());
    EXPECT_EQ(CConnectCommand::AddressProblem("localhost", 1000), QString());
    EXPECT_EQ(CConnectCommand::AddressProblem("", 1000), "Invalid IP Address");
    EXPECT_EQ(CConnectCommand::AddressProblem("no-such-host.invalid", 1000), "Invalid IP Address");
    CAppCore app;
    Messages messages(app);
    EXPECT_EQ(app.Connect(Tcp("no-such-host.invalid", 502)), nullptr);
    EXPECT_EQ(messages.texts, QStringList{"Invalid IP Address"});
    EXPECT_EQ(messages.details, QStringList{"no-such-host.invalid (no-such-host.invalid:502)"});
}

TEST(ConnectCommand, TheDialogIsPresetFromTheLastConnectionOpenedHoweverItWasOpened)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    CAppCore app;
    // Before any connection: the settings file's last connection.
    ConnectDlgValues v = CConnectCommand::Preset(app, app, 0);
    EXPECT_EQ(v.address, "");
    EXPECT_EQ(v.alias, "My Connection");
    EXPECT_EQ(v.selected, 0);

    // Opened as the demo does: the last settings are put back afterwards.
    const ConnectionSettings saved = app.quickSettings;
    ASSERT_NE(app.OpenConnection(TcpSettings("127.0.0.1", slave.port())), nullptr);
    app.quickSettings = saved;
    v = CConnectCommand::Preset(app, app, 0);
    EXPECT_EQ(v.address, "127.0.0.1");
    EXPECT_EQ(v.alias, "");
    EXPECT_EQ(v.servicePort, slave.port());
    EXPECT_EQ(v.selected, 0);

    // It stays the preset after the link has closed.
    app.DisconnectByName("127.0.0.1");
    EXPECT_EQ(CConnectCommand::Preset(app, app, 0).servicePort, slave.port());
}

// A raw TCP link presets the TelNet entry with "Raw TCP (no TelNet)" ticked.
TEST(ConnectCommand, RawTcpPresetsTheTelnetEntryWithItsOption)
{
    Kvsim sim({"--raw", "0", "--framing", "rtu", "--quiet"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    CAppCore app;
    Messages messages(app);
    ConnectDlgValues d = Tcp("127.0.0.1", sim.portOf("raw"));
    d.selected = 2;
    d.rawTcp = 1;
    CConnect* c = app.Connect(d);
    ASSERT_NE(c, nullptr) << messages.texts.join('|').toStdString();
    EXPECT_EQ(c->settings.isTelnet, 1);
    EXPECT_EQ(c->settings.isRaw, 1);
    EXPECT_EQ(app.quickSettings.isRaw, 1);
    ConnectDlgValues v = CConnectCommand::Preset(app, app, 0);
    EXPECT_EQ(v.selected, 2);
    EXPECT_EQ(v.rawTcp, 1);
    // The TelNet entry without it presets it clear.
    d.rawTcp = 0;
    d.alias = "tn";
    ASSERT_NE(app.Connect(d), nullptr) << messages.texts.join('|').toStdString();
    EXPECT_EQ(CConnectCommand::Preset(app, app, 0).rawTcp, 0);
}

} // namespace
