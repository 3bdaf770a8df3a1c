// Scripts against real slaves: the pymodbus slave over TCP, an RTU pty and an
// ASCII pty through the command-line runner (in this process and as the
// program itself, without a display), and kvsim's faults through the runner
// and the link.
#include "scan/CAppCore.h"
#include "link/CConnect.h"
#include "link/ResultText.h"
#include "link/test_connect_support.h"
#include "peers/PeerFixture.h"
#include "scripts/CommandLineRun.h"
#include "scripts/Framing.h"
#include "scripts/ScriptCommandLine.h"
#include "scripts/ScriptLink.h"
#include "scripts/ScriptReader.h"
#include "scripts/ScriptRunner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kvpeers;
using kvtest::PumpUntil;

// Register a of the pymodbus table at 1-based address a + 1 is a * 3 + 1:
// addresses 1 and 2 hold 1 and 4; input registers 1 and 2 hold 2 and 9;
// coils 1-8 are 1, 0, 0, 1, 0, 0, 1, 0 (0x49).
const char* kCommon = "// reads, writes, an exception reply and a wrong expectation\n"
                      "Read holding,1,3,1,2,0x00040001,\n"
                      "Read coils,1,1,1,8,0x49,\n"
                      "Read inputs,1,4,1,2,0x00090002,%5\n"
                      "Write one,1,6,1001,,0x1234,\n"
                      "Write two,1,16,2001,3,0x00060005,7,\n"
                      "Write coils,1,15,3001,10,0x0305,\n"
                      "Read back,1,3,2001,3,0x00060005,7,\n"
                      "Too many,1,3,1,200,,3\n"
                      "Wrong value,1,3,1,1,7,\n";

using kvtest::Outcome;

// The exit codes the tests below expect are 0 when every step passed, 1 when a step failed, and 2
// when the run was refused or lost its link.
Outcome RunHere(const QStringList& args)
{
    return kvtest::RunCommandLine(&ScriptCommandLine::Main, args);
}

// The file is closed, and so flushed, when f goes out of scope at the return, before the runner
// opens it. An existing file of that name is replaced, which the loops that reuse a name need. The
// bytes are written as given, without newline translation.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

// A file that cannot be opened gives the same empty result as an empty one, so a check that counts
// 0 matches says nothing about whether the file exists.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The JUnit file read with an XML parser: test case name -> failure message
// ("" when it passed), and the counts the suite declares.
struct Junit
{
    // Stays false when the file cannot be opened or is not well-formed, so the tests assert it
    // before they trust the other fields.
    bool valid = false;
    QString error;
    // The first of each pair is "classname/name", for example "tcp.pass1/#2 Read holding".
    std::vector<std::pair<std::string, std::string>> cases;
    // -1 means that no testsuite element was seen, which differs from a suite that declares 0.
    int tests = -1;
    int failures = -1;
};

// Walks the elements once and relies on their nesting: a failure belongs to the testcase opened
// last. Skipped elements are not recorded, so a skipped case looks like a passed one here.
Junit ParseJunit(const QString& path)
{
    Junit j;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return j;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("testsuite")) {
            j.tests = xml.attributes().value(QLatin1String("tests")).toInt();
            j.failures = xml.attributes().value(QLatin1String("failures")).toInt();
        } else if (xml.name() == QLatin1String("testcase")) {
            const QString name = xml.attributes().value(QLatin1String("classname")).toString() + "/" +
                                 xml.attributes().value(QLatin1String("name")).toString();
            // Entered as passed, with an empty message; a failure element inside this case fills
            // the message in afterwards.
            j.cases.emplace_back(name.toStdString(), "");
        } else if (xml.name() == QLatin1String("failure") && !j.cases.empty()) {
            j.cases.back().second = xml.attributes().value(QLatin1String("message")).toString().toStdString();
        }
    }
    // atEnd() also becomes true on a parse error, so leaving the loop does not mean that the
    // document was complete.
    j.valid = !xml.hasError();
    j.error = xml.errorString();
    return j;
}

// Returns only lines that end in a newline; a rest without one is dropped, so "a\nb" gives just
// "a". Text without any newline gives an empty list, on which back() must not be called.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    return lines;
}

TEST(ScriptPeers, TcpScriptPassesAndFailsWhereItShouldWithLogAndJunit)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    QTemporaryDir dir;
    // kCommon has nine steps after its comment line, and the quiet step makes ten. The step after
    // END must never run.
    const QString script = WriteFile(dir, QStringLiteral("tcp.csv"),
                                     QByteArray(kCommon) + "Unit 250 quiet,250,3,1,1,,R\nEND\nAfter end,1,3,1,1,1,\n");
    const QString log = dir.filePath(QStringLiteral("fail.txt"));
    const QString junit = dir.filePath(QStringLiteral("report.xml"));
    const Outcome o =
        RunHere({"--run-script", script, "--connect", QStringLiteral("tcp://127.0.0.1:%1").arg(slave.port()), "--loops",
                 "2", "--log", log, "--junit", junit});
    EXPECT_EQ(o.code, 1) << o.out << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    // Ten steps in each of two passes, and the summary line.
    ASSERT_EQ(lines.size(), 21u) << o.out;
    EXPECT_EQ(lines[0], "pass 1 entry #2 Read holding: PASS");
    // Passes because the exception is what the step expects: 200 registers are more than one read
    // may ask for, and the slave answers with exception 3.
    EXPECT_EQ(lines[7], "pass 1 entry #9 Too many: PASS");
    EXPECT_EQ(lines[8], "pass 1 entry #10 Wrong value: FAIL (UNEXPECTED RESPONSE)");
    // pymodbus answers every unit on TCP: a reply where none was expected.
    EXPECT_EQ(lines[9], "pass 1 entry #11 Unit 250 quiet: FAIL (UNEXPECTED RESPONSE)");
    EXPECT_EQ(lines[10], "pass 2 entry #2 Read holding: PASS");
    // Two steps fail in each pass, the wrong value and unit 250, which makes 4 of 20.
    EXPECT_EQ(lines[20], "20 steps: 16 passed, 4 failed");

    const QByteArray logText = ReadFile(log);
    EXPECT_EQ(logText.count("TEST -- FAILED!"), 4);
    // The log holds records of failed steps only, so passed ones leave no trace in it.
    EXPECT_EQ(logText.count("TEST -- PASSED!"), 0);
    EXPECT_EQ(logText.count("\r\nWrong value\r\n"), 2);
    EXPECT_EQ(logText.count("\r\nUnit 250 quiet\r\n"), 2);
    // The bytes are unit, function, byte count and the register, without the header that TCP puts
    // in front. The register holds 1 where the script asked for 7.
    EXPECT_TRUE(logText.contains("Expected Rcv Buffer = 01,03,02,00,07\r\n  Actual Rcv Buffer = 01,03,02,00,01\r\n\n"))
        << logText.toStdString();

    const Junit j = ParseJunit(junit);
    ASSERT_TRUE(j.valid) << j.error.toStdString();
    EXPECT_EQ(j.tests, 20);
    EXPECT_EQ(j.failures, 4);
    ASSERT_EQ(j.cases.size(), 20u);
    // The class name is built from the script's base name and the pass, so renaming tcp.csv
    // changes it.
    EXPECT_EQ(j.cases[0], std::make_pair(std::string("tcp.pass1/#2 Read holding"), std::string()));
    // Case 8 is entry #10: cases count the steps from 0, while entries count the lines of the file
    // from 1.
    EXPECT_EQ(j.cases[8], std::make_pair(std::string("tcp.pass1/#10 Wrong value"), std::string("UNEXPECTED RESPONSE")));
    EXPECT_EQ(j.cases[19].first, "tcp.pass2/#11 Unit 250 quiet");
    EXPECT_EQ(j.cases[19].second, "UNEXPECTED RESPONSE");
}

TEST(ScriptPeers, ExitCodes)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    QTemporaryDir dir;
    const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(slave.port());
    // Both steps match the slave's table, so any other exit code than 0 comes from the runner and
    // not from the script.
    const QString good = WriteFile(dir, QStringLiteral("good.csv"), "A,1,3,1,2,0x00040001,\nB,1,4,1,1,2,\n");
    Outcome o = RunHere({"--run-script", good, "--connect", url});
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    EXPECT_EQ(Lines(o.out).back(), "2 steps: 2 passed, 0 failed");
    // --loops 3 over a file without an end line: three passes.
    o = RunHere({"--run-script", good, "--connect", url, "--loops", "3", "--delay", "1"});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(Lines(o.out).back(), "6 steps: 6 passed, 0 failed");

    struct Usage
    {
        QStringList args;
        const char* says;
    };
    // Each row is refused for one reason, and all of them share exit code 2, from a missing URL to
    // a port where nobody listens. The JUnit path is tried twice, once in a missing directory and
    // once as a directory itself, which exists but cannot be written as a file.
    const Usage usages[] = {
        {{"--run-script", good}, "needs --connect URL"},
        {{"--run-script", good, "--connect", "tcp//x"}, "bad connection URL"},
        {{"--run-script", good, "--connect", url, "--loops", "-1"}, "--loops '-1'"},
        {{"--run-script", good, "--connect", url, "--frobnicate"}, "unknown argument '--frobnicate'"},
        {{"--run-script", dir.filePath("none.csv"), "--connect", url}, "cannot read the script"},
        {{"--run-script", good, "--connect", url, "--log", dir.filePath("no/dir/log.txt")}, "cannot write the log"},
        {{"--run-script", good, "--connect", url, "--junit", dir.filePath("no/dir/j.xml")},
         "cannot write the JUnit report"},
        {{"--run-script", good, "--connect", url, "--junit", dir.path()}, "cannot write the JUnit report"},
        {{"--run-script", good, "--connect", QStringLiteral("tcp://127.0.0.1:%1?timeout=300").arg(freeTcpPort())},
         "cannot connect"},
        {{"--run-script", good, "--connect", "rtu:/nonexistent/tty"}, "cannot connect"},
    };
    for (const Usage& u : usages) {
        SCOPED_TRACE(u.args.join(' ').toStdString());
        o = RunHere(u.args);
        EXPECT_EQ(o.code, 2);
        EXPECT_NE(o.err.find(u.says), std::string::npos) << o.err;
        // The report and log paths are tried before any request is sent, so a run cannot end with
        // its results lost for want of a writable file.
        EXPECT_EQ(o.out, "") << "refused before the first step";
    }
    // Help needs no connection URL and returns 0.
    o = RunHere({"--run-script", good, "--help"});
    EXPECT_EQ(o.code, 0);
    EXPECT_NE(o.out.find("Exit status: 0"), std::string::npos);
}

// A script without an entry is a failed parse step like any other, with its
// line, its log record and its JUnit case.
TEST(ScriptPeers, AScriptWithoutAnEntryIsOneFailedStep)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    QTemporaryDir dir;
    const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(slave.port());
    // One script reaches an end line without a step, the other just runs out; both must be
    // reported alike.
    const QByteArray scripts[] = {"// nothing\nEND\n", "// only a comment\n"};
    for (const QByteArray& text : scripts) {
        SCOPED_TRACE(text.toStdString());
        const QString script = WriteFile(dir, QStringLiteral("empty.csv"), text);
        const QString log = dir.filePath(QStringLiteral("log.txt"));
        const QString junit = dir.filePath(QStringLiteral("j.xml"));
        // With 0 loops a run has no end of its own, so an empty script that was merely passed over
        // would keep this test from returning. It has to stop after the one failed step in that
        // case too.
        for (const char* loops : {"1", "0"}) {
            const Outcome o =
                RunHere({"--run-script", script, "--connect", url, "--loops", loops, "--log", log, "--junit", junit});
            EXPECT_EQ(o.code, 1) << o.out << o.err;
            const std::vector<std::string> lines = Lines(o.out);
            // One line for the failed step and one for the summary.
            ASSERT_EQ(lines.size(), 2u) << o.out;
            EXPECT_NE(lines[0].find(": FAIL (PARSING ERROR--No Entry In Script)"), std::string::npos) << lines[0];
            EXPECT_EQ(lines[1], "1 steps: 0 passed, 1 failed");
            // The rounds reuse the same log file, so a count of 1 also shows that each run starts
            // its log afresh and does not append.
            EXPECT_EQ(ReadFile(log).count("(PARSING ERROR--No Entry In Script)"), 1);
            const Junit j = ParseJunit(junit);
            ASSERT_TRUE(j.valid) << j.error.toStdString();
            EXPECT_EQ(j.tests, 1);
            EXPECT_EQ(j.failures, 1);
        }
    }
}

// Descriptions in UTF-8 read as UTF-8; bytes that are not UTF-8 as Latin-1.
TEST(ScriptPeers, DescriptionsKeepTheirCharacters)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    QTemporaryDir dir;
    // The first line holds valid UTF-8 for u-umlaut and the euro sign. In the second, DF followed
    // by a comma is not valid UTF-8 and must read as Latin-1 sharp s. Both stand in one file, so a
    // single choice of encoding for the whole file would garble one of them. A hex escape takes in
    // every hex digit after it, so take care when editing the text behind one.
    const QString script = WriteFile(dir, QStringLiteral("text.csv"),
                                     "Druck \xC3\xBC \xE2\x82\xAC,1,3,1,2,0x00040001,\n"
                                     "Ma\xDF,1,3,1,1,9,\n");
    const QString junit = dir.filePath(QStringLiteral("j.xml"));
    const Outcome o = RunHere({"--run-script", script, "--connect",
                               QStringLiteral("tcp://127.0.0.1:%1").arg(slave.port()), "--junit", junit});
    EXPECT_EQ(o.code, 1) << o.out << o.err;
    // Output is UTF-8 whatever the input was: the Latin-1 byte DF comes out as C3 9F.
    EXPECT_EQ(o.out, "pass 1 entry #1 Druck \xC3\xBC \xE2\x82\xAC: PASS\n"
                     "pass 1 entry #2 Ma\xC3\x9F: FAIL (UNEXPECTED RESPONSE)\n"
                     "2 steps: 1 passed, 1 failed\n");
    const Junit j = ParseJunit(junit);
    ASSERT_TRUE(j.valid) << j.error.toStdString();
    ASSERT_EQ(j.cases.size(), 2u);
    EXPECT_EQ(j.cases[0].first, "text.pass1/#1 Druck \xC3\xBC \xE2\x82\xAC");
    EXPECT_EQ(j.cases[1].first, "text.pass1/#2 Ma\xC3\x9F");
}

// One script over a serial line, with a no-reply step the slave answers
// (fails) and a bad-checksum step the slave must ignore (no reply: passes).
// The bad frame comes last: pymodbus's ASCII slave stops answering after a
// frame with a wrong LRC.
void RunSerial(PymodbusSlave::Kind kind, const char* scheme)
{
    // Declared before the slave, so the pty is still open when the slave is torn down.
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    PymodbusSlave slave(kind, {.serialPath = pty.slaveSide()});
    ASSERT_TRUE(slave.ok()) << slave.log();
    QTemporaryDir dir;
    const QString script =
        WriteFile(dir, QStringLiteral("serial.csv"),
                  QByteArray(kCommon) + "Answered,1,3,1,1,,R\nLast,1,3,1,1,1,\nBent frame,1,3,1,1,,C\nEND\n");
    const QString log = dir.filePath(QStringLiteral("fail.txt"));
    const QString junit = dir.filePath(QStringLiteral("report.xml"));
    // The slave holds one end of the pty and the runner opens the other. The time-out is also what
    // the bad-checksum step waits for, since its success is the absence of a reply.
    const Outcome o =
        RunHere({"--run-script", script, "--connect",
                 QStringLiteral("%1:%2?timeout=400").arg(scheme, QString::fromStdString(pty.masterSide())), "--log",
                 log, "--junit", junit});
    EXPECT_EQ(o.code, 1) << o.out << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    // Nine common steps and three more make twelve, and the summary is the thirteenth line.
    ASSERT_EQ(lines.size(), 13u) << o.out;
    // Indexes 0 to 7 are entries #2 to #9, and 10 is "Last", which shows that the two failures
    // before it did not upset the line.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 10})
        EXPECT_NE(lines[size_t(i)].find(": PASS"), std::string::npos) << lines[size_t(i)];
    EXPECT_EQ(lines[8], "pass 1 entry #10 Wrong value: FAIL (UNEXPECTED RESPONSE)");
    // The step expects silence, but the slave answers a correct request, so the reply itself is
    // the failure.
    EXPECT_EQ(lines[9], "pass 1 entry #11 Answered: FAIL (UNEXPECTED RESPONSE)");
    EXPECT_EQ(lines[11], "pass 1 entry #13 Bent frame: PASS");
    EXPECT_EQ(lines[12], "12 steps: 10 passed, 2 failed");
    EXPECT_EQ(ReadFile(log).count("TEST -- FAILED!"), 2);
    const Junit j = ParseJunit(junit);
    ASSERT_TRUE(j.valid) << j.error.toStdString();
    EXPECT_EQ(j.failures, 2);
}

TEST(ScriptPeers, RtuPty)
{
    // Failed assertions inside the helper return from the helper only; nothing may follow this
    // call that depends on its success.
    RunSerial(PymodbusSlave::Kind::Rtu, "rtu");
}

TEST(ScriptPeers, AsciiPty)
{
    RunSerial(PymodbusSlave::Kind::Ascii, "ascii");
}

TEST(ScriptPeers, TheProgramRunsAScriptWithoutADisplay)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    QTemporaryDir dir;
    const QString script = WriteFile(dir, QStringLiteral("s.csv"), "A,1,3,1,2,0x00040001,\nB,1,3,1,1,9,\n");
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both display variables go, and the platform choice with them, since a value set for the test
    // run could hide that the program needs a display.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KV_BUILD_DIR "/kestrov64"),
                  {"--run-script", script, "--connect", QStringLiteral("tcp://127.0.0.1:%1").arg(slave.port()),
                   "--junit", dir.filePath(QStringLiteral("j.xml"))});
    // A program that waits for a window or a dialog would never exit, so the wait is bounded.
    ASSERT_TRUE(program.waitForFinished(30000)) << program.errorString().toStdString();
    const QByteArray out = program.readAllStandardOutput();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1) << out.toStdString() << program.readAllStandardError().toStdString();
    // Compared as a whole, so any extra line on standard output, such as a toolkit message, fails
    // the test.
    EXPECT_EQ(out, QByteArray("pass 1 entry #1 A: PASS\n"
                              "pass 1 entry #2 B: FAIL (UNEXPECTED RESPONSE)\n"
                              "2 steps: 1 passed, 1 failed\n"));
    const Junit j = ParseJunit(dir.filePath(QStringLiteral("j.xml")));
    EXPECT_TRUE(j.valid);
    EXPECT_EQ(j.failures, 1);
}

// Every kind of connection URL reaches a slave: kvsim on each transport, the
// DANIEL/ENRON/OMNI kinds framed as their ASCII or RTU base.
TEST(ScriptPeers, EveryUrlKindRunsAScript)
{
    struct Kind
    {
        // The simulator's arguments for its transport and framing; the loop adds the control port.
        std::vector<std::string> sim;
        const char* url; // %1: the port or the pty path
        // Picks how the address is asked for: "pty" takes the path of the pty, any other name the
        // port number of that listener.
        const char* endpoint;
    };
    std::vector<Kind> kinds = {
        {{"--tcp", "0"}, "tcp://127.0.0.1:%1", "tcp"},
        {{"--telnet", "0", "--framing", "rtu"}, "telnet://127.0.0.1:%1?mode=rtu", "telnet"},
        {{"--telnet", "0", "--framing", "ascii"}, "telnet://127.0.0.1:%1?mode=ascii", "telnet"},
        {{"--raw", "0", "--framing", "ascii"}, "raw://127.0.0.1:%1?mode=ascii", "raw"},
        {{"--pty", "rtu", "--daniel"}, "daniel-rtu:%1", "pty"},
        {{"--pty", "ascii", "--daniel"}, "daniel-ascii:%1?baud=9600&parity=E&data=7&stop=1", "pty"},
    };
    // Tried only where the host has an IPv6 loopback, because the listener could not be reached
    // otherwise.
    if (haveIpv6Loopback())
        kinds.push_back({{"--tcp6", "0"}, "tcp://[::1]:%1", "tcp6"});
    QTemporaryDir dir;
    // The first address is the low half of the expected value: registers 100 and 200 are 0x0064
    // and 0x00C8, which gives 0x00C80064. The last step passes although the test sets no values
    // for the three input registers it reads.
    const QString script = WriteFile(dir, QStringLiteral("kinds.csv"),
                                     "Pair,1,3,1,2,0x00C80064,\nWrong,1,3,1,1,5,\nLength,1,4,1,3,,D\nEND\n");
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.url);
        std::vector<std::string> args = k.sim;
        // The control port is needed to set the registers the script expects, and 0 leaves the
        // choice of port open.
        args.insert(args.end(), {"--control", "0", "--quiet"});
        Kvsim sim(args);
        ASSERT_TRUE(sim.ok()) << sim.log();
        // rfind with position 0 tests only the start of the reply, so it must begin with "ok". The
        // registers have to be set before the runner connects and reads them.
        ASSERT_EQ(sim.control("set hr 1 100 200").rfind("ok", 0), 0u);
        const std::string endpoint =
            std::string(k.endpoint) == "pty" ? sim.pathOf("pty") : std::to_string(sim.portOf(k.endpoint));
        const Outcome o = RunHere(
            {"--run-script", script, "--connect", QString::fromLatin1(k.url).arg(QString::fromStdString(endpoint))});
        EXPECT_EQ(o.code, 1) << o.out << o.err;
        EXPECT_EQ(o.out, "pass 1 entry #1 Pair: PASS\n"
                         "pass 1 entry #2 Wrong: FAIL (UNEXPECTED RESPONSE)\n"
                         "pass 1 entry #3 Length: PASS\n"
                         "3 steps: 2 passed, 1 failed\n");
    }
}

TEST(ScriptPeers, TlsWithTheCaNamedInTheUrl)
{
    const Certs& certs = Certs::shared();
    ASSERT_TRUE(certs.ok()) << certs.error();
    PymodbusSlave slave(PymodbusSlave::Kind::Tls, {.certs = &certs});
    ASSERT_TRUE(slave.ok()) << slave.log();
    // The client files away from the CA, so only ca= can make the server trusted.
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("me.crt"));
    const QString key = dir.filePath(QStringLiteral("me.key"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(certs.clientCert), cert));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(certs.clientKey), key));
    const QString script = WriteFile(dir, QStringLiteral("tls.csv"), "A,1,3,1,2,0x00040001,\n");
    // Names the client's own files but no CA; the second run adds only ca=, so the change in its
    // result can come from nothing else.
    const QString url = QStringLiteral("tls://localhost:%1?cert=%2&key=%3").arg(slave.port()).arg(cert, key);
    // The variable could supply a CA and let the first run succeed, so it is taken away for both
    // runs and put back at the end.
    const QByteArray before = qgetenv("TARQUEL_CA_FILE");
    qunsetenv("TARQUEL_CA_FILE");
    Outcome o = RunHere({"--run-script", script, "--connect", url});
    EXPECT_EQ(o.code, 2) << o.out << o.err; // the server is not trusted
    o = RunHere({"--run-script", script, "--connect", url + "&ca=" + QString::fromStdString(certs.caCert)});
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    EXPECT_EQ(o.out, "pass 1 entry #1 A: PASS\n1 steps: 1 passed, 0 failed\n");
    qputenv("TARQUEL_CA_FILE", before);
    // qgetenv gives the same empty result for an unset variable and an empty one, so an empty
    // value is restored as unset.
    if (before.isEmpty())
        qunsetenv("TARQUEL_CA_FILE");
}

// A no-reply step passes on a slave's silence, but not on a link that went
// down: the run stops there with the link's result text and exits 2.
TEST(ScriptPeers, ALostLinkFailsANoReplyStepAndEndsTheRun)
{
    auto sim = std::make_unique<Kvsim>(std::vector<std::string>{"--tcp", "0", "--unit", "1", "--quiet"});
    ASSERT_TRUE(sim->ok()) << sim->log();
    QTemporaryDir dir;
    // The simulator serves unit 1 only, so a request to unit 250 gets no reply and the step passes
    // while the link is up.
    const QString script = WriteFile(dir, QStringLiteral("quiet.csv"), "Quiet,250,3,1,1,,R\n");
    const QString url = QStringLiteral("tcp://127.0.0.1:%1?timeout=150").arg(sim->port());
    // Ends the simulator while the runner is busy on this thread. Each quiet step waits about 150
    // ms, so a few passes finish before the stop at 800 ms, and the first line can be a PASS.
    std::thread stopper([&] {
        std::this_thread::sleep_for(800ms);
        sim->process().stop();
    });
    // Bounded, so that a run that never notices the lost link ends too.
    const Outcome o = RunHere({"--run-script", script, "--connect", url, "--loops", "60"});
    // Has to come before the assertions: a fatal one returns from the test, and destroying a
    // thread that was not joined would end the whole program.
    stopper.join();
    EXPECT_EQ(o.code, 2) << o.out << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    // At least one pass, the failed step and the summary.
    ASSERT_GE(lines.size(), 3u) << o.out;
    EXPECT_EQ(lines[0], "pass 1 entry #1 Quiet: PASS");
    // The last line is the summary, so the one before it is the step on which the run stopped.
    EXPECT_NE(lines[lines.size() - 2].find("Quiet: FAIL (LINK ERROR--"), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("failed during the run"), std::string::npos) << o.err;
}

// The steps a dropped connection kept from running are in the JUnit report as
// skipped: the rest of the pass and the passes still to come.
TEST(ScriptPeers, StepsALostLinkKeptFromRunningAreSkipped)
{
    // The fifth request is answered by closing the connection.
    Kvsim sim({"--tcp", "0", "--fault", "drop every=5", "--quiet"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    QTemporaryDir dir;
    const QString script =
        WriteFile(dir, QStringLiteral("three.csv"), "A,1,3,1,1,,D\n// note\nB,1,3,1,1,,D\nC,1,3,1,1,,D\nEND\n");
    const QString junit = dir.filePath(QStringLiteral("j.xml"));
    const Outcome o =
        RunHere({"--run-script", script, "--connect", QStringLiteral("tcp://127.0.0.1:%1?timeout=500").arg(sim.port()),
                 "--loops", "3", "--junit", junit});
    EXPECT_EQ(o.code, 2) << o.out << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 6u) << o.out;
    EXPECT_EQ(lines[3], "pass 2 entry #1 A: PASS");
    // Each step sends one request, so the fifth is the second step of pass 2, entry #3.
    EXPECT_NE(lines[4].find("pass 2 entry #3 B: FAIL (LINK ERROR--"), std::string::npos) << lines[4];
    // Never run are C of pass 2 and all three steps of pass 3, which makes 4 of the 9 planned.
    EXPECT_EQ(lines[5], "5 steps: 4 passed, 1 failed, 4 not run");
    const Junit j = ParseJunit(junit);
    ASSERT_TRUE(j.valid) << j.error.toStdString();
    // The suite declares all planned steps, 5 run and 4 skipped, and not only those with a
    // verdict.
    EXPECT_EQ(j.tests, 9);
    EXPECT_EQ(j.failures, 1);
    ASSERT_EQ(j.cases.size(), 9u);
    const std::vector<std::string> names = {"three.pass2/#4 C", "three.pass3/#1 A", "three.pass3/#3 B",
                                            "three.pass3/#4 C"};
    // Cases 0 to 4 are the steps that ran, so the skipped ones start at index 5, in the order they
    // would have run.
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(j.cases[5 + i].first, names[i]);
    QFile f(junit);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Read as plain text, since ParseJunit does not record skipped elements.
    const QByteArray xml = f.readAll();
    EXPECT_EQ(xml.count("<skipped message=\"not run: the connection was lost\"/>"), 4) << xml.toStdString();
    EXPECT_TRUE(xml.contains("skipped=\"4\"")) << xml.toStdString();
}

// An endless run ends on SIGTERM as "Stop" does, with its summary and reports.
TEST(ScriptPeers, AnEndlessRunStopsOnTermWithItsReports)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    QTemporaryDir dir;
    const QString script = WriteFile(dir, QStringLiteral("s.csv"), "A,1,3,1,2,0x00040001,\n");
    const QString junit = dir.filePath(QStringLiteral("j.xml"));
    QProcess program;
    // Zero loops means no limit, so only the signal ends this run. The delay between steps keeps
    // the output small.
    program.start(QStringLiteral(KV_BUILD_DIR "/kestrov64"),
                  {"--run-script", script, "--connect", QStringLiteral("tcp://127.0.0.1:%1").arg(slave.port()),
                   "--loops", "0", "--delay", "20", "--junit", junit});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray out;
    // Waits for three finished steps, so that the signal arrives in the middle of a run. It gives
    // up if 10 seconds pass without output.
    while (out.count('\n') < 3 && program.waitForReadyRead(10000))
        out += program.readAllStandardOutput();
    program.terminate(); // SIGTERM
    ASSERT_TRUE(program.waitForFinished(10000));
    // The summary is written after the signal, so it can only be in this last read.
    out += program.readAllStandardOutput();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    // Being stopped is not a failure: the exit code reflects the steps that ran, and all of them
    // passed.
    EXPECT_EQ(program.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(program.readAllStandardError().contains("interrupted"));
    const std::vector<std::string> lines = Lines(out.toStdString());
    ASSERT_GE(lines.size(), 4u);
    const std::string summary = lines.back();
    EXPECT_NE(summary.find(" steps: "), std::string::npos) << summary;
    EXPECT_NE(summary.find(" passed, 0 failed"), std::string::npos) << summary;
    const Junit j = ParseJunit(junit);
    ASSERT_TRUE(j.valid) << j.error.toStdString();
    // Every line but the summary is one step, so the report must hold exactly the steps printed,
    // including the last one before the stop.
    EXPECT_EQ(size_t(j.tests), lines.size() - 1);
    EXPECT_EQ(j.failures, 0);
}

// kvsim's faults, one step at a time through the runner and the link: the
// faulty step's verdict, and the step after it unaffected.
class KvsimFaults : public ::testing::Test
{
protected:
    // The order matters. The simulator must have its registers and the COM number its pty before
    // the connection opens, and the framing is taken from the settings of that open connection.
    // The reply handler and the verdict slot are in place before the runner opens. A fatal failure
    // here skips the test body but not TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(sim.ok()) << sim.log();
        ASSERT_EQ(sim.control("set hr 1 100 200").rfind("ok", 0), 0u);
        // Points the COM number at the simulator's pty, so that ordinary serial settings reach it.
        TqSetComPort(kCom, sim.pathOf("pty").c_str());
        core.SetPollDelay(0);
        ConnectionSettings s = kvtest::SerialSettings("sim", kCom, 1, 300);
        ASSERT_NE(core.OpenConnection(s), nullptr);
        reader.SetFraming(Framing::For(&core.FindConnection("sim")->settings));
        reader.SetText("Both,1,3,1,2,0x00C80064,\nFirst,1,3,1,1,100,\nSilent ok,1,3,1,1,,R\n");
        // Closes the circle: the runner sends through the link, and the link hands replies back to
        // the runner.
        link.SetReplyHandler([this](int code, const uint8_t* b, int n) { runner.ReplyArrived(code, b, n); });
        QObject::connect(&runner, &ScriptRunner::stepReported, [this](const ScriptRunner::Step& s) {
            // Each verdict is the description, a plus or minus, and the reason, such as "Both+" or
            // "First-UNEXPECTED RESPONSE".
            verdicts.push_back(s.description.toStdString() + (s.result == StepResult::Passed ? "+" : "-") +
                               s.reason.toStdString());
        });
        ScriptRunner::Options o;
        runner.Open(o);
    }
    // The mapping is global to the process, so it is cleared for the tests that follow.
    void TearDown() override { TqSetComPort(kCom, ""); }

    // Runs the next step and waits for its verdict.
    void Step()
    {
        // Taken before Next(), so that a verdict reported during that call is counted as well.
        const size_t before = verdicts.size();
        runner.Next();
        // Pumps events until the verdict is in, for 5 seconds at most. A failed assertion ends
        // only this helper, and the test goes on to its next step.
        ASSERT_TRUE(PumpUntil([&] { return verdicts.size() > before; }, 5000));
    }

    static constexpr int kCom = 27;
    // Members are built in the order declared: the link needs the core, and the runner needs the
    // reader. Keep that order when adding one.
    Kvsim sim{{"--pty", "rtu", "--control", "0", "--quiet"}};
    CAppCore core;
    ScriptReader reader;
    ScriptLink link{core, core.NextOwnerId(), "sim"};
    // The lambda looks up link only when a frame is sent, by which time the whole fixture has been
    // built.
    ScriptRunner runner{reader, [this](const uint8_t* f, int n) { return link.Send(f, n); }};
    std::vector<std::string> verdicts;
};

TEST_F(KvsimFaults, LateReplyWrongCrcAndSilence)
{
    Step(); // Both
    // The fault applies to the next request alone, so the step after it meets a normal simulator
    // again.
    ASSERT_EQ(sim.control("fault late 600 next=1").rfind("ok", 0), 0u);
    Step(); // First: the reply comes after the 300 ms the link waits
    Step(); // Silent ok: answered, so it fails; the late reply must not be taken for it
    ASSERT_EQ(sim.control("fault crc next=1").rfind("ok", 0), 0u);
    // A reply with a bad checksum must not count as an answer, although its data would match.
    Step(); // Both, with a wrong CRC
    Step(); // First
    ASSERT_EQ(sim.control("fault noreply next=1").rfind("ok", 0), 0u);
    Step(); // Silent ok: silence now, as expected
    Step(); // Both
    // The script has three steps, so the seven calls run through it twice and start a third time.
    // Late reply and wrong CRC end in the same reason. The quiet step fails when it is answered
    // and passes when the reply is held back, and the final "Both+" shows the link in order after
    // all the faults.
    EXPECT_EQ(verdicts, std::vector<std::string>({"Both+", "First-UNEXPECTED RESPONSE", "Silent ok-UNEXPECTED RESPONSE",
                                                  "Both-UNEXPECTED RESPONSE", "First+", "Silent ok+", "Both+"}));
}

} // namespace
