// The device scan against real slaves: pymodbus slaves that answer only their
// own unit ids over TCP, an RTU pty and an ASCII pty, kvsim with silent, late
// and exception faults, a link that drops mid-scan, the range finder against
// a slave whose readable ranges the test sets, and the command line's output
// and exit codes.
#include "link/test_connect_support.h"
#include "peers/PeerFixture.h"
#include "scripts/CommandLineRun.h"
#include "scripts/DeviceScan.h"
#include "scripts/ScanCommandLine.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace kvpeers;

using kvtest::Outcome;

// The arguments start with the first option, because RunCommandLine puts the program name in front
// of them.
Outcome Scan(const QStringList& args)
{
    return kvtest::RunCommandLine(&ScanCommandLine::Main, args);
}

// Collects the addresses from "slave N:" in the order printed. The colon must follow the digits
// directly, so "slave 1 ranges:" and "slave 4 answers at" are left out, while "slave 17: answered"
// gives 17. An exception line counts as well.
std::vector<int> SlavesIn(const std::string& out)
{
    std::vector<int> slaves;
    size_t at = 0;
    while ((at = out.find("slave ", at)) != std::string::npos) {
        // Skips the six characters of "slave " so that the number starts at this position, and so
        // that the next search moves on.
        at += 6;
        const int s = std::atoi(out.c_str() + at);
        // The digits are counted by printing the number again, which is right as long as the
        // output has no leading zeros or blanks.
        if (out.compare(at + std::to_string(s).size(), 1, ":") == 0)
            slaves.push_back(s);
    }
    return slaves;
}

TEST(DeviceScan, FindsExactlyTheUnitsThatAnswerOverTcpRtuAndAscii)
{
    PymodbusSlave tcp(PymodbusSlave::Kind::Tcp, {.extra = {"--units", "1,17,42"}});
    ASSERT_TRUE(tcp.ok()) << tcp.log();
    // Both ends of the range are scanned, so 0-50 is 51 addresses. Forty-eight of them stay
    // silent, and the short time-out keeps the wait for those small.
    Outcome o = Scan({"--scan", QStringLiteral("tcp://127.0.0.1:%1?timeout=60").arg(tcp.port()), "--slaves", "0-50"});
    EXPECT_EQ(o.code, ScanCommandLine::kFound) << o.err;
    EXPECT_EQ(SlavesIn(o.out), (std::vector<int>{1, 17, 42})) << o.out;
    EXPECT_NE(o.out.find("slave 17: answered in "), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("3 of 51 addresses answered"), std::string::npos) << o.err;

    for (auto [kind, scheme] :
         {std::pair{PymodbusSlave::Kind::Rtu, "rtu"}, std::pair{PymodbusSlave::Kind::Ascii, "ascii"}}) {
        // The slave opens one end of the pty and the scan the other. The pair is declared first so
        // that it outlives the slave using it.
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        PymodbusSlave slave(kind, {.serialPath = pty.slaveSide(), .extra = {"--units", "3,5"}});
        ASSERT_TRUE(slave.ok()) << slave.log();
        o = Scan({"--scan",
                  QStringLiteral("%1:%2?baud=19200&timeout=150").arg(scheme, QString::fromStdString(pty.masterSide())),
                  "--slaves", "1-8"});
        EXPECT_EQ(o.code, ScanCommandLine::kFound) << scheme << o.err;
        EXPECT_EQ(SlavesIn(o.out), (std::vector<int>{3, 5})) << scheme << o.out;
    }
}

TEST(DeviceScan, IdentificationReportAndEchoProbesAgainstPymodbus)
{
    PymodbusSlave tcp(PymodbusSlave::Kind::Tcp, {.extra = {"--units", "7"}});
    ASSERT_TRUE(tcp.ok()) << tcp.log();
    const QString url = QStringLiteral("tcp://127.0.0.1:%1?timeout=200").arg(tcp.port());
    struct Case
    {
        const char* probe;
        const char* expect;
    };
    const Case cases[] = {
        {"id", "slave 7: answered in "},         {"report", "Orvanti Test"},
        {"echo", "slave 7: answered in "},       {"read:40001", "slave 7: answered in "},
        {"read:00001", "slave 7: answered in "},
    };
    for (const Case& c : cases) {
        // Address 6 is scanned along with 7 because nothing answers there: a probe that took
        // silence for an answer would list both.
        const Outcome o = Scan({"--scan", url, "--slaves", "6-7", "--probe", c.probe});
        EXPECT_EQ(o.code, ScanCommandLine::kFound) << c.probe << o.err;
        EXPECT_NE(o.out.find(c.expect), std::string::npos) << c.probe << ": " << o.out;
        EXPECT_EQ(SlavesIn(o.out), std::vector<int>{7}) << c.probe;
    }
    const Outcome id = Scan({"--scan", url, "--slaves", "7", "--probe", "id"});
    EXPECT_NE(id.out.find(": Orvanti Test / KV-PEER / 3.0"), std::string::npos) << id.out;
    const Outcome json = Scan({"--scan", url, "--slaves", "7", "--json"});
    // The search text has no blanks around the colon, so the JSON must stay in compact form for
    // this to match.
    EXPECT_NE(json.out.find("\"slave\":7"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"outcome\":\"answered\""), std::string::npos) << json.out;
}

TEST(DeviceScan, KvsimFaultsSaySilentLateAndWhichException)
{
    // Unit 2 answers with exception 02 to every read, 4 is late beyond the
    // time-out, the rest answer; a time-out of 300 ms.
    Kvsim sim({"--tcp", "0", "--fault", "exception 2 every=1"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    const QString url = QStringLiteral("tcp://127.0.0.1:%1?timeout=300").arg(sim.port());
    Outcome o = Scan({"--scan", url, "--slaves", "1-2"});
    // An exception is still a reply and proves that a device is there, so the scan counts the
    // address as found.
    EXPECT_EQ(o.code, ScanCommandLine::kFound);
    EXPECT_NE(o.out.find("slave 1: exception 2 (illegal data address) in "), std::string::npos) << o.out;

    Kvsim late({"--tcp", "0", "--fault", "late 1000 every=1"});
    ASSERT_TRUE(late.ok()) << late.log();
    // The reply comes after 1000 ms and the link waits 200, so each address counts as silent. A
    // late reply must not be credited to the address asked next either.
    o = Scan({"--scan", QStringLiteral("tcp://127.0.0.1:%1?timeout=200").arg(late.port()), "--slaves", "1-3"});
    EXPECT_EQ(o.code, ScanCommandLine::kNone) << o.out;
    // With nothing found, standard output stays empty; the summary goes to standard error, so a
    // caller can pipe the findings alone.
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("0 of 3 addresses answered"), std::string::npos) << o.err;
}

TEST(DeviceScan, ALinkThatDropsEndsTheScanWithTheReason)
{
    Kvsim sim({"--tcp", "0", "--unit", "1", "--fault", "reset next=3"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    const Outcome o =
        Scan({"--scan", QStringLiteral("tcp://127.0.0.1:%1?timeout=300").arg(sim.port()), "--slaves", "1-20"});
    // Only the message is checked. The exit code is left open in this test.
    EXPECT_NE(o.err.find("the scan ended early"), std::string::npos) << o.err << o.out;
}

TEST(DeviceScan, RangesFoundEqualTheRangesTheSlaveHasWithinTheBound)
{
    // The slave takes 0-based addresses and the report prints 1-based ones, so 0-119 comes back as
    // 1-120. The last range has 301 registers, more than the 125 a single Modbus read may ask for,
    // so the finder has to join several reads into one range.
    PymodbusSlave tcp(PymodbusSlave::Kind::Tcp,
                      {.extra = {"--units", "1", "--holding-ranges", "0-119,1000-1009,3000-3300"}});
    ASSERT_TRUE(tcp.ok()) << tcp.log();
    const Outcome o =
        Scan({"--scan", QStringLiteral("tcp://127.0.0.1:%1").arg(tcp.port()), "--slaves", "1", "--ranges"});
    EXPECT_EQ(o.code, ScanCommandLine::kFound) << o.err;
    EXPECT_NE(o.out.find("slave 1 ranges: holding registers 1-120, 1001-1010, 3001-3301\n"), std::string::npos)
        << o.out;
    // No coil ranges are set on the slave, so what ends this range is the search's own bound of
    // 10000.
    EXPECT_NE(o.out.find("slave 1 ranges: coils 1-10000\n"), std::string::npos) << o.out;
}

TEST(DeviceScan, LineSettingsSearchTriesEachSettingOnTheSerialLine)
{
    // A pty carries bytes at any rate, so every setting answers here: the
    // search reopens the line at each one and asks the slave there.
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    PymodbusSlave slave(PymodbusSlave::Kind::Rtu, {.serialPath = pty.slaveSide(), .extra = {"--units", "4"}});
    ASSERT_TRUE(slave.ok()) << slave.log();
    // The URL names no rate, parity or stop bits, because the search supplies them.
    const QString url = QStringLiteral("rtu:%1?timeout=150").arg(QString::fromStdString(pty.masterSide()));
    Outcome o = Scan({"--scan", url, "--slaves", "4", "--line-settings", "--bauds", "9600,19200"});
    EXPECT_EQ(o.code, ScanCommandLine::kFound) << o.err;
    EXPECT_NE(o.out.find("slave 4 answers at 9600 baud, even parity, 1 stop bit (answered)\n"), std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("slave 4 answers at 19200 baud, no parity, 2 stop bits (answered)\n"), std::string::npos)
        << o.out;
    // Each rate is tried with four combinations of parity and stop bits: two rates make 8
    // settings, and the single rate below makes 4.
    EXPECT_NE(o.err.find("slave 4 answered at 8 of 8 line settings"), std::string::npos) << o.err;
    o = Scan({"--scan", url, "--slaves", "5", "--line-settings", "--bauds", "9600"});
    EXPECT_EQ(o.code, ScanCommandLine::kNone) << o.out;
    EXPECT_NE(o.err.find("slave 5 answered at 0 of 4 line settings"), std::string::npos) << o.err;
}

// A long scan ends on SIGTERM with what it found so far and its summary.
TEST(DeviceScan, ALongScanStopsOnTermWithWhatItFound)
{
    PymodbusSlave tcp(PymodbusSlave::Kind::Tcp, {.extra = {"--units", "1"}});
    ASSERT_TRUE(tcp.ok()) << tcp.log();
    QProcess program;
    // Run as a process of its own, since the signal would otherwise hit the test program.
    program.start(QStringLiteral(KV_BUILD_DIR "/kestrov64"),
                  {"--scan", QStringLiteral("tcp://127.0.0.1:%1?timeout=200").arg(tcp.port()), "--slaves", "1-247"});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray out;
    // Ends once address 1 is reported, or when 10 seconds pass without new output, so a stuck
    // program cannot hang the test.
    while (!out.contains("slave 1: answered") && program.waitForReadyRead(10000))
        out += program.readAllStandardOutput();
    program.terminate(); // SIGTERM, long before 246 silent addresses are done
    ASSERT_TRUE(program.waitForFinished(10000));
    // Picks up what was printed between the last read and the exit.
    out += program.readAllStandardOutput();
    // A program killed by the signal's default action would report CrashExit, so this shows that
    // the scan handled it and ended by itself.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), ScanCommandLine::kFound) << out.toStdString();
    const QByteArray err = program.readAllStandardError();
    EXPECT_TRUE(err.contains("the scan ended early: stopped")) << err.toStdString();
}

TEST(DeviceScan, CommandLineUsageErrors)
{
    struct Case
    {
        QStringList args;
        const char* says;
    };
    // Option errors must be reported before the link is opened, or "cannot connect" could hide
    // them. The bogus scheme has an empty text, which find() matches in any output, so that case
    // checks the exit code alone.
    const Case cases[] = {
        {{"--scan"}, "--scan needs a URL"},
        {{"--scan", "bogus://x"}, ""},
        {{"--scan", "tcp://127.0.0.1:1", "--slaves", "5-300"}, "slave addresses are 0 to 255"},
        {{"--scan", "tcp://127.0.0.1:1", "--probe", "read:90001"}, "a read probe is"},
        {{"--scan", "tcp://127.0.0.1:1", "--probe", "ping"}, "the probe is"},
        {{"--scan", "tcp://127.0.0.1:1", "--timeout", "5"}, "--timeout wants"},
        {{"--scan", "tcp://127.0.0.1:1", "--bogus"}, "unknown option --bogus"},
        {{"--scan", "rtu:/nonexistent/tty"}, "cannot connect"},
        {{"--scan", "tcp://127.0.0.1:1", "--slaves", "1", "--line-settings"}, "searches the settings of a serial line"},
        {{"--scan", "rtu:/nonexistent/tty", "--slaves", "1-2", "--line-settings"}, "wants one slave address"},
        {{"--scan", "rtu:/nonexistent/tty", "--slaves", "1", "--line-settings", "--bauds", "fast"}, "--bauds wants"},
    };
    for (const Case& c : cases) {
        const Outcome o = Scan(c.args);
        // A failed connection shares the exit code of a usage error; only the message tells them
        // apart.
        EXPECT_EQ(o.code, ScanCommandLine::kUsage) << c.args.join(' ').toStdString() << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.args.join(' ').toStdString() << ": " << o.err;
    }
    // Help wins over the URL, which is not a valid one here.
    const Outcome help = Scan({"--scan", "x", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage: kestrov64 --scan URL"), std::string::npos);
}

} // namespace
