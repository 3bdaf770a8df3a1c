/*
 * Checks how connection URLs become connection settings and how serial device paths get COM
 * numbers. Two tables drive the parser: a good row lists the settings to expect, a bad row a
 * fragment that the error text must contain. For a serial device path the parser leaves the port
 * number at 0 and returns the path beside the settings; a separate binding call then finds or
 * makes its entry in the library's port table. The binding test empties the entries it made before
 * it ends.
 */
#include "link/ConnectUrl.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

namespace {

// What a good URL must give; fields left at their defaults are not looked at.
struct Good
{
    const char* url;
    const char* name;
    const char* address;
    int kind; // 0 tcp, 1 tls, 2 telnet, 3 raw, 4 serial
    int ipv6;
    int port; // tcp port, or COM number (0: device path)
    // The URL words map to 0 for ascii, 1 for rtu, 2 for daniel-ascii and 3 for daniel-rtu; the
    // tcp and tls rows expect 1.
    int mode;
    int timeout;
    // A row may stop after the timeout, and the members from here on then keep these defaults. The
    // codes are not the URL's own numbers: parity n, odd and E give 0, 1 and 2, while stop=1 gives
    // 0 and stop=2 gives 2.
    const char* device = "";
    uint32_t baud = 19200;
    int parity = 0;
    int stopBits = 0;
    int dataBits = 8;
};

// Folds the flags into the kind number of the table. The order matters: raw links carry the telnet
// flag too and differ only by isRaw, and serial is simply what remains when no network flag is
// set.
int KindOf(const ConnectionSettings& s)
{
    if (s.isTcp)
        return 0;
    if (s.isSecure)
        return 1;
    if (s.isTelnet)
        return s.isRaw ? 3 : 2;
    return 4;
}

TEST(ConnectUrl, GoodUrlsGiveTheSettingsTheConnectCommandWouldOpen)
{
    // Rows without a port show the defaults: 502 for tcp, 802 for tls, 23 for telnet. Without a
    // name option the name is the host, the device path, or COMM plus the number, so COM3 gives
    // "COMM3". Brackets around an IPv6 address are removed, and %25 before a zone becomes a plain
    // percent sign.
    const Good cases[] = {
        {"tcp://127.0.0.1:502", "127.0.0.1", "127.0.0.1", 0, 0, 502, 1, 2000},
        {"tcp://plc.example", "plc.example", "plc.example", 0, 0, 502, 1, 2000},
        {"TCP://host:1502/", "host", "host", 0, 0, 1502, 1, 2000},
        {"tcp://[::1]:502", "::1", "::1", 0, 1, 502, 1, 2000},
        {"tcp://[fe80::1%25eth0]", "fe80::1%eth0", "fe80::1%eth0", 0, 1, 502, 1, 2000},
        {"tcp://h:502?timeout=500&name=Line%201", "Line 1", "h", 0, 0, 502, 1, 500},
        {"tls://host:802?cert=/c/a.crt&key=/c/a.key&ca=/c/ca.crt", "host", "host", 1, 0, 802, 1, 2000},
        {"tls://[::1]?cert=c&key=k", "::1", "::1", 1, 1, 802, 1, 2000},
        {"telnet://ts:23?mode=rtu", "ts", "ts", 2, 0, 23, 1, 2000},
        {"telnet://ts:2001?mode=ascii", "ts", "ts", 2, 0, 2001, 0, 2000},
        {"telnet://ts?mode=daniel-ascii", "ts", "ts", 2, 0, 23, 2, 2000},
        {"raw://ds:4001?mode=daniel-rtu", "ds", "ds", 3, 0, 4001, 3, 2000},
        {"rtu:/dev/ttyUSB0?baud=19200&parity=E&stop=1", "/dev/ttyUSB0", "", 4, 0, 0, 1, 2000, "/dev/ttyUSB0", 19200, 2,
         0, 8},
        {"rtu:///dev/ttyS1?data=7&stop=2&parity=odd", "/dev/ttyS1", "", 4, 0, 0, 1, 2000, "/dev/ttyS1", 19200, 1, 2, 7},
        {"ascii:COM3?baud=9600", "COMM3", "", 4, 0, 3, 0, 2000, "", 9600},
        {"ascii:com32?parity=n", "COMM32", "", 4, 0, 32, 0, 2000},
        {"rtu://COM1?timeout=100", "COMM1", "", 4, 0, 1, 1, 100},
        {"daniel-rtu:COM2", "COMM2", "", 4, 0, 2, 3, 2000},
        {"daniel-ascii:/dev/x?name=meter", "meter", "", 4, 0, 0, 2, 2000, "/dev/x"},
    };
    for (const Good& g : cases) {
        SCOPED_TRACE(g.url);
        const ConnectUrl u = ConnectUrl::Parse(QString::fromLatin1(g.url));
        ASSERT_TRUE(u.ok) << u.error.toStdString();
        EXPECT_TRUE(u.error.isEmpty());
        const ConnectionSettings& s = u.settings;
        EXPECT_EQ(s.name, QByteArray(g.name));
        EXPECT_EQ(KindOf(s), g.kind);
        EXPECT_EQ(s.isIpv6, g.ipv6);
        EXPECT_EQ(s.mode, g.mode);
        // Mode and timeout are each held twice, in the settings and in connectInfo. Both copies
        // must agree, so a change to one needs the same change to the other.
        EXPECT_EQ(s.connectInfo.mode, g.mode);
        EXPECT_EQ(s.timeout, g.timeout);
        EXPECT_EQ(s.connectInfo.timeout, uint32_t(g.timeout));
        EXPECT_EQ(s.connectInfo.message, 1025u);
        EXPECT_EQ(s.isModem, 0);
        if (g.kind < 4) {
            EXPECT_EQ(s.address, QByteArray(g.address));
            EXPECT_EQ(s.tcpPort, g.port);
            EXPECT_FALSE(s.IsSerial());
        } else {
            EXPECT_TRUE(s.IsSerial());
            EXPECT_EQ(s.portNumber, g.port);
            // A COM row has a number and an empty device; a path row has number 0 and the path.
            // The address column is not compared for serial rows.
            EXPECT_EQ(u.device, QByteArray(g.device));
            EXPECT_EQ(s.serial.baud, g.baud);
            EXPECT_EQ(s.serial.parity, g.parity);
            EXPECT_EQ(s.serial.stopBits, g.stopBits);
            EXPECT_EQ(s.serial.dataBits, g.dataBits);
        }
    }
}

TEST(ConnectUrl, TlsKeepsItsFiles)
{
    const ConnectUrl u =
        ConnectUrl::Parse(QStringLiteral("tls://host:802?cert=/p/c.crt&key=/p/c.key&ca=/p/my%20ca.crt"));
    ASSERT_TRUE(u.ok);
    EXPECT_EQ(u.settings.certFile, QByteArray("/p/c.crt"));
    EXPECT_EQ(u.settings.keyFile, QByteArray("/p/c.key"));
    // The CA file is kept beside the settings, unlike the certificate and the key. Its %20 must
    // arrive as a blank.
    EXPECT_EQ(u.caFile, QByteArray("/p/my ca.crt"));
}

TEST(ConnectUrl, BadUrlsSayWhatIsWrong)
{
    struct Bad
    {
        const char* url;
        const char* says;
    };
    // Several rows sit just outside a limit: ports 0 and 65536 around 1 to 65535, COM0 and COM33
    // around COM1 to COM32. "50x" shows that a number must be valid to its last character. A colon
    // with nothing after it is an error, while leaving out the colon selects the default port.
    const Bad cases[] = {
        {"", "empty"},
        {"localhost:502", "unknown kind 'localhost'"},
        {"502", "no kind"},
        {"http://host", "unknown kind 'http'"},
        {"tcp:host:502", "needs '//'"},
        {"tcp://", "no host"},
        {"tcp://:502", "no host"},
        {"tcp://host:", "no port"},
        {"tcp://host:0", "port '0'"},
        {"tcp://host:65536", "port '65536'"},
        {"tcp://host:50x", "port '50x'"},
        {"tcp://::1:502", "IPv6 address goes in brackets"},
        {"tcp://[::1", "without ']'"},
        {"tcp://[::1]502", "':' and a port"},
        {"tcp://[host]:502", "not an IPv6 address"},
        {"tcp://host/path", "no path"},
        {"tcp://host?mode=ascii", "option 'mode' does not apply to tcp"},
        {"tcp://host?timeout=0", "timeout '0'"},
        {"tcp://host?timeout", "not KEY=VALUE"},
        {"tcp://host?timeout=1&timeout=2", "given twice"},
        {"tls://host", "certificate and key"},
        {"tls://host?cert=a", "certificate and key"},
        {"telnet://ts?mode=binary", "mode 'binary'"},
        {"rtu:", "no serial port"},
        {"rtu:COM0", "'COM0'"},
        {"rtu:COM33", "'COM33'"},
        {"rtu:ttyUSB0", "'ttyUSB0'"},
        {"rtu:COM1?baud=fast", "baud 'fast'"},
        {"rtu:COM1?parity=X", "parity 'X'"},
        {"rtu:COM1?stop=3", "stop bits '3'"},
        {"rtu:COM1?data=9", "data bits '9'"},
        {"ascii:COM1?cert=x", "option 'cert' does not apply to ascii"},
        {"rtu:COM1?name=", "empty name"},
        // Checked as decoded: the NUL would cut the address the library
        // gets, the blanks are no host, the name would carry a NUL.
        {"tcp://127.0.0.1%00.evil:502", "is not a host name or address"},
        {"tcp://%20%0A:502", "is not a host name or address"},
        {"tcp://%3A%3A1:502", "IPv6 address goes in brackets"},
        {"tcp://[fe80::1%00]:502", "is not a host name or address"},
        {"tcp://host?name=%00", "control character"},
        {"tcp://host?name=a%0Db", "control character"},
        {"tls://host?cert=a%00.crt&key=k", "cert is not a file path"},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.url);
        // The NUL rows are spelled %00, so the C string is not cut short here; the NUL first
        // exists once the parser decodes the text.
        const ConnectUrl u = ConnectUrl::Parse(QString::fromLatin1(b.url));
        EXPECT_FALSE(u.ok);
        EXPECT_TRUE(u.error.startsWith(QStringLiteral("bad connection URL '"))) << u.error.toStdString();
        EXPECT_TRUE(u.error.contains(QString::fromLatin1(b.says))) << u.error.toStdString();
    }
}

TEST(ConnectUrl, ADevicePathGetsOneComNumberAndKeepsIt)
{
    const QByteArray device = "/dev/kv-connecturl-test";
    const int32_t com = ConnectUrl::BindDevice(device);
    // A bound path needs a number above 0, because 0 in the settings means that only a path is
    // known.
    ASSERT_GT(com, 0);
    char buffer[256] = {};
    ASSERT_EQ(TqGetComPort(com, buffer, sizeof buffer), TQ_OK);
    EXPECT_EQ(QByteArray(buffer), device);
    EXPECT_EQ(ConnectUrl::BindDevice(device), com); // the same entry again
    const int32_t other = ConnectUrl::BindDevice("/dev/kv-connecturl-other");
    EXPECT_GT(other, 0);
    EXPECT_NE(other, com);
    // Emptying the entries gives both numbers back, so later users of the port table do not meet
    // these test paths.
    TqSetComPort(com, "");
    TqSetComPort(other, "");

    // A path longer than any fixed buffer is still found again, and one
    // that only begins like a longer entry is not taken for it.
    const QByteArray deep = "/dev/" + QByteArray(600, 'd');
    const int32_t deepCom = ConnectUrl::BindDevice(deep);
    ASSERT_GT(deepCom, 0);
    EXPECT_EQ(ConnectUrl::BindDevice(deep), deepCom);
    // This path has 604 characters and equals the 605-character one except for its missing last
    // letter. The longer entry must still be bound at this point, or the comparison by full length
    // would not be tested.
    const int32_t prefixCom = ConnectUrl::BindDevice(deep.left(deep.size() - 1));
    EXPECT_GT(prefixCom, 0);
    EXPECT_NE(prefixCom, deepCom);
    TqSetComPort(deepCom, "");
    TqSetComPort(prefixCom, "");
}

TEST(ConnectUrl, DecodedTextsThatAreFine)
{
    // The escape is decoded once only: %25eth0 becomes %eth0, and the percent sign that results is
    // not read as the start of another escape.
    ConnectUrl u = ConnectUrl::Parse(QStringLiteral("tcp://[fe80::1%25eth0]:502?name=Line%201"));
    ASSERT_TRUE(u.ok) << u.error.toStdString();
    EXPECT_EQ(u.settings.address, QByteArray("fe80::1%eth0"));
    EXPECT_EQ(u.settings.name, QByteArray("Line 1"));
    u = ConnectUrl::Parse(QStringLiteral("tcp://plc%2D1.local"));
    ASSERT_TRUE(u.ok) << u.error.toStdString();
    EXPECT_EQ(u.settings.address, QByteArray("plc-1.local"));
    // The path here is 4105 characters long and each character is acceptable, so it is the length
    // that gets it refused.
    EXPECT_FALSE(ConnectUrl::Parse(QStringLiteral("rtu:/dev/") + QString(4100, QLatin1Char('x'))).ok);
}

} // namespace
