// Link events and the headless connect path of CAppCore against real peers.
#include "link/test_connect_support.h"

#include "scan/CKestrov64Doc.h"

using namespace kvtest;
using namespace kvpeers;

namespace {

// Collects the text of each message signal in order and drops the first argument. The connected
// lambda holds this object's address, so the object must stay where it was built while the app can
// still emit.
struct Messages
{
    explicit Messages(CAppCore& app)
    {
        QObject::connect(&app, &CAppCore::message, [this](const QString&, const QString& t) { texts << t; });
    }
    QStringList texts;
};

TEST(LinkEvents, DroppedLinkClosesItsConnectionAndFreesItsDocuments)
{
    auto slave = std::make_unique<PymodbusSlave>(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave->ok()) << slave->log();
    CAppCore app;
    Messages messages(app);
    ASSERT_NE(OpenTcp(app, "plc", slave->port()), nullptr);
    CKestrov64Doc doc(app);
    doc.InitNew("Kestrov1");
    slave.reset(); // the peer goes away: the library reports event 4
    ASSERT_TRUE(PumpUntil([&] { return app.connections.empty(); }, 8000));
    EXPECT_EQ(messages.texts, QStringList{"TCP/IP Connection Terminated!"});
    // No poll was started in this test, so the 266 comes from the closing of the connection and
    // not from a failed exchange.
    EXPECT_EQ(doc.Poll().Request().result, 266);
    EXPECT_EQ(doc.title, "Kestrov1 (Not Connected)");
    EXPECT_TRUE(app.connectionText.isEmpty());
}

TEST(LinkEvents, UnknownHandles)
{
    CAppCore app;
    Messages messages(app);
    app.connectionText = "x";
    app.OnLinkEvent(3, 12345); // nothing happens
    EXPECT_TRUE(messages.texts.isEmpty());
    // Event 4 gives its message and clears the text even when no connection has the handle. The
    // "x" set above makes the clearing visible.
    app.OnLinkEvent(4, 12345);
    EXPECT_EQ(messages.texts, QStringList{"TCP/IP Connection Terminated!"});
    EXPECT_TRUE(app.connectionText.isEmpty());
}

TEST(OpenConnection, FailuresGiveTheirMessageAndOpenNothing)
{
    struct Case
    {
        ConnectionSettings settings;
        QString text;
    };
    ConnectionSettings badHost = TcpSettings("h", 502);
    badHost.address = "no-such-host.invalid";
    ConnectionSettings noHost = TcpSettings("h", 502);
    noHost.address = "";
    ConnectionSettings badMode = SerialSettings("COMM3", 3, 7);
    // The mode is a usable one here, so the failure has to come from the port: number 31 is mapped
    // to a device path that does not exist.
    ConnectionSettings noPort = SerialSettings("COMM31", 31, 1);
    TqSetComPort(31, "/nonexistent/tty");
    for (const Case& c : {Case{badHost, "Invalid IP Address"}, Case{noHost, "Invalid IP Address"},
                          Case{badMode, "Connection Failed!"}, Case{noPort, "Connection Failed!"}}) {
        // A fresh app for each case limits the message list to this one attempt, so the comparison
        // also proves that the text came exactly once.
        CAppCore app;
        Messages messages(app);
        EXPECT_EQ(app.OpenConnection(c.settings), nullptr);
        EXPECT_EQ(messages.texts, QStringList{c.text});
        EXPECT_TRUE(app.connections.empty());
    }
}

TEST(OpenConnection, ModbusTcpByHostNameKeepsTheGivenName)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    CAppCore app;
    ConnectionSettings s = TcpSettings("plc", slave.port());
    s.address = "localhost";
    app.OpenConnection(s);
    app.OpenConnection(s); // QuickConnect and restore add no "(1)"
    ASSERT_EQ(app.connections.size(), 2u);
    // Both links share the name, and a lookup gives the first in the list. Once that one is
    // closed, the same name finds the second.
    EXPECT_EQ(app.connections[1]->settings.name, "plc");
    EXPECT_EQ(app.FindConnection("plc"), app.connections[0].get());
    app.DisconnectByName("plc"); // only the first one
    ASSERT_EQ(app.connections.size(), 1u);
    EXPECT_TRUE(app.IsConnectionOpen("plc"));
}

} // namespace
