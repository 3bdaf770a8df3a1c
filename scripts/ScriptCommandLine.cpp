/*
 * Runs a test script against one slave without a window and turns the outcome into step lines, a
 * log, a JUnit report and an exit code. Parse fills Options, and Run checks the URL and the files
 * before it connects. ScriptRunner takes entries from the ScriptReader, sends frames through
 * ScriptLink and gets the replies back from it. Each reported step is collected as a Case while a
 * local event loop runs. If the link is lost, OnePass and NeverRun work out which steps were never
 * reached, and WriteJunit lists them as skipped.
 */
#include "scripts/ScriptCommandLine.h"

#include "scan/CAppCore.h"
#include "link/CConnect.h"
#include "link/ConnectUrl.h"
#include "link/ResultText.h"
#include "scripts/Framing.h"
#include "scripts/ScriptLink.h"
#include "scripts/ScriptReader.h"
#include "scripts/ScriptRunner.h"
#include "scripts/StopSignals.h"
#include "scripts/UrlConnection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <QSysInfo>
#include <QTimer>
#include <QXmlStreamWriter>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

void Print(std::FILE* f, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), f);
    std::fputc('\n', f);
    std::fflush(f);
}

int Usage(std::FILE* err, const QString& text)
{
    Print(err, QStringLiteral("kestrov64: ") + text);
    return ScriptCommandLine::kUsage;
}

// Accepts 0 to 1000000000 and leaves *value alone on failure. The upper limit lies below INT32_MAX
// (2147483647), so numbers that passed here can later be cast to int without loss.
bool Number(const QString& text, int64_t* value)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v < 0 || v > 1000000000)
        return false;
    *value = v;
    return true;
}

// Script texts are 8-bit: UTF-8 where they are valid UTF-8 (what editors
// write today), else Latin-1, so that no byte is lost either way.
QString ScriptText(const QByteArray& bytes)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes); // plain ASCII, the usual case: the same either way
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call. hasError is meaningful only after the decoding. A lone byte 0xE9 fails as
    // UTF-8 and so becomes the Latin-1 letter é.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// Characters XML 1.0 cannot carry become '?'.
QString XmlText(const QByteArray& bytes)
{
    QString text = ScriptText(bytes);
    for (QChar& c : text)
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            c = QLatin1Char('?');
    return text;
}

struct Case
{
    ScriptRunner::Step step;
    // Time since the previous step was reported, or since the start for the first one, so it
    // includes the pause of --delay.
    double seconds;
    bool skipped = false; // never run: the connection was lost before it
};

// The entries of one pass as a counted loop steps through them: entry number
// and description, parse failures included.
std::vector<std::pair<int, QByteArray>> OnePass(const QString& path, const Framing& framing)
{
    std::vector<std::pair<int, QByteArray>> entries;
    // A second reader, so the position of the one the runner uses is not disturbed. It gets the
    // same framing, so that entries are parsed as they were in the run.
    ScriptReader reader(framing);
    if (!reader.Open(path))
        return entries;
    // Bounds the memory used for a very long script; entries beyond it are not listed or counted
    // as not run.
    constexpr size_t kMostEntries = 100000;
    ScriptEntry e;
    while (entries.size() < kMostEntries) {
        const ScriptReader::Outcome outcome = reader.ReadEntry(true, e);
        if (outcome == ScriptReader::Outcome::EndOfPass)
            break;
        entries.emplace_back(reader.EntryNumber(), e.description);
        // This failure stands for the whole script, so it is kept as the single entry and the loop
        // ends without waiting for EndOfPass.
        if (outcome == ScriptReader::Outcome::Failed && e.errorText == QLatin1String("No Entry In Script"))
            break;
    }
    return entries;
}

// The steps a lost connection kept from running: the rest of its pass and
// the passes still to come (none are known for an endless run), at most
// kSkippedListed of them, then one case that counts the rest.
struct NotRun
{
    std::vector<Case> cases;
    int64_t count = 0; // the listed ones and those the last case counts
};

// Lists what should have followed last, the final step reported. With 5 entries, 3 loops and the
// link lost at entry 3 of pass 1, that is 2 + 5 + 5 = 12 steps. With loops at 0 the second part
// adds nothing, so just the rest of the current pass is listed.
NotRun NeverRun(const std::vector<std::pair<int, QByteArray>>& pass, const ScriptRunner::Step& last, int64_t loops)
{
    constexpr int64_t kSkippedListed = 10000;
    std::vector<Case> skipped;
    int64_t unlisted = 0;
    // Beyond the cap a step is counted but no longer stored.
    const auto add = [&](int passNumber, int entryNumber, const QByteArray& description) {
        if (int64_t(skipped.size()) >= kSkippedListed) {
            ++unlisted;
            return;
        }
        Case c{};
        c.step.pass = passNumber;
        c.step.entryNumber = entryNumber;
        c.step.description = description;
        c.skipped = true;
        skipped.push_back(c);
    };
    // Relies on entry numbers that rise within a pass: a higher number means the entry was still
    // to come.
    for (const auto& [number, description] : pass)
        if (number > last.entryNumber)
            add(last.pass, number, description);
    for (int64_t p = int64_t(last.pass) + 1; p <= loops && !pass.empty(); ++p) {
        // Once the list is full, the remaining passes are multiplied out instead of walked, as
        // there can be a thousand million of them. Take 3 entries, 10000 loops and a loss at the
        // last entry of pass 1: passes 2 to 3335 fill the list and leave 2 over, then 6665 passes
        // add 19995. Together with the 10000 listed that is 29997 = 9999 * 3.
        if (int64_t(skipped.size()) >= kSkippedListed) {
            unlisted += (loops - p + 1) * int64_t(pass.size());
            break;
        }
        for (const auto& [number, description] : pass)
            add(static_cast<int>(std::min<int64_t>(p, INT32_MAX)), number, description);
    }
    // This closing case is a count, not a step, which is why listed leaves it out again below.
    if (unlisted > 0) {
        Case c{};
        c.step.pass = last.pass;
        c.step.description = QByteArray::number(qlonglong(unlisted)) + " more steps";
        c.skipped = true;
        skipped.push_back(c);
    }
    const int64_t listed = int64_t(skipped.size()) - (unlisted > 0 ? 1 : 0);
    return {std::move(skipped), listed + unlisted};
}

// Writes the report through a QSaveFile, which replaces an existing file only on commit; a failure
// before that leaves the earlier report as it was. Returns false with the reason in *error.
bool WriteJunit(const QString& path, const ScriptCommandLine::Options& o, const std::vector<Case>& cases,
                double seconds, QString* error)
{
    int failures = 0;
    int skipped = 0;
    // The totals are attributes of the opening elements and must be known before the first case is
    // written. A skipped case is left out of the failures whatever its result field holds, since
    // that step never ran.
    for (const Case& c : cases) {
        failures += !c.skipped && c.step.result != StepResult::Passed;
        skipped += c.skipped;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    const QString suite = QFileInfo(o.script).completeBaseName();
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("kestrov64 --run-script"));
    xml.writeAttribute(QStringLiteral("tests"), QString::number(cases.size()));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    // Parse and link errors are counted as failures, and the type attribute of the failure element
    // tells them apart, so this count stays 0.
    xml.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("time"), QString::number(seconds, 'f', 3));
    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), suite);
    xml.writeAttribute(QStringLiteral("tests"), QString::number(cases.size()));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    xml.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("skipped"), QString::number(skipped));
    xml.writeAttribute(QStringLiteral("time"), QString::number(seconds, 'f', 3));
    xml.writeAttribute(QStringLiteral("timestamp"), QDateTime::currentDateTime().toString(Qt::ISODate));
    xml.writeAttribute(QStringLiteral("hostname"), QSysInfo::machineHostName());
    xml.writeStartElement(QStringLiteral("properties"));
    for (const auto& [name, value] :
         {std::pair{QStringLiteral("script"), o.script}, std::pair{QStringLiteral("connection"), o.url}}) {
        xml.writeStartElement(QStringLiteral("property"));
        xml.writeAttribute(QStringLiteral("name"), name);
        xml.writeAttribute(QStringLiteral("value"), value);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    for (const Case& c : cases) {
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("classname"), QStringLiteral("%1.pass%2").arg(suite).arg(c.step.pass));
        xml.writeAttribute(QStringLiteral("name"),
                           QStringLiteral("#%1 %2").arg(c.step.entryNumber).arg(XmlText(c.step.description)));
        xml.writeAttribute(QStringLiteral("time"), QString::number(c.seconds, 'f', 6));
        if (c.skipped) {
            xml.writeStartElement(QStringLiteral("skipped"));
            xml.writeAttribute(QStringLiteral("message"), QStringLiteral("not run: the connection was lost"));
            xml.writeEndElement();
        } else if (c.step.result != StepResult::Passed) {
            xml.writeStartElement(QStringLiteral("failure"));
            xml.writeAttribute(QStringLiteral("message"), c.step.reason);
            xml.writeAttribute(QStringLiteral("type"),
                               c.step.result == StepResult::ParseError  ? QStringLiteral("ParseError")
                               : c.step.result == StepResult::LinkError ? QStringLiteral("LinkError")
                                                                        : QStringLiteral("UnexpectedResponse"));
            xml.writeCharacters(XmlText(c.step.record));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    // Closes testsuite, then testsuites.
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // After a write error commit is not called at all, and the QSaveFile discards its temporary
    // file when it goes out of scope.
    if (xml.hasError() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool ScriptCommandLine::Wanted(const QStringList& arguments)
{
    for (const QString& a : arguments)
        if (a == QLatin1String("--run-script") || a.startsWith(QLatin1String("--run-script=")))
            return true;
    return false;
}

// Stops at the first bad argument with its text in error. A --help seen before that still counts,
// because Main looks at help before error. An option given twice keeps the later value.
ScriptCommandLine::Options ScriptCommandLine::Parse(const QStringList& arguments)
{
    Options o;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString a = arguments[i];
        QString value;
        bool inlineValue = false;
        // Splits at the first '=', so a value may contain more of them:
        // "--connect=rtu:COM3?baud=9600" gives "--connect" and "rtu:COM3?baud=9600".
        if (a.startsWith(QLatin1String("--")) && a.contains(QLatin1Char('='))) {
            value = a.mid(a.indexOf(QLatin1Char('=')) + 1);
            a = a.left(a.indexOf(QLatin1Char('=')));
            inlineValue = true;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
            continue;
        }
        static const QStringList withValue{QStringLiteral("--run-script"), QStringLiteral("--connect"),
                                           QStringLiteral("--loops"),      QStringLiteral("--delay"),
                                           QStringLiteral("--log"),        QStringLiteral("--junit")};
        if (!withValue.contains(a)) {
            // Quotes the argument as typed, since a may already have lost its "=value" part.
            o.error = QStringLiteral("unknown argument '%1' for --run-script").arg(arguments[i]);
            return o;
        }
        if (!inlineValue) {
            if (i + 1 >= arguments.size()) {
                o.error = QStringLiteral("%1 needs a value").arg(a);
                return o;
            }
            // Moves i on, so that the value is not read as an option in the next turn.
            value = arguments[++i];
        }
        if (a == QLatin1String("--run-script")) {
            o.script = value;
        } else if (a == QLatin1String("--connect")) {
            o.url = value;
        } else if (a == QLatin1String("--loops")) {
            if (!Number(value, &o.loops)) {
                o.error = QStringLiteral("--loops '%1' is not a number of passes from 0 to 1000000000").arg(value);
                return o;
            }
        } else if (a == QLatin1String("--delay")) {
            if (!Number(value, &o.delay) || o.delay > 3600000) {
                o.error = QStringLiteral("--delay '%1' is not a number of ms from 0 to 3600000").arg(value);
                return o;
            }
        } else if (a == QLatin1String("--log")) {
            // The last branch below takes whatever is left of withValue, at present --junit. An
            // option added to that list needs a branch of its own, or its value would end up as
            // the report path.
            o.log = value;
        } else {
            o.junit = value;
        }
    }
    // Help needs neither a script nor a URL, so it leaves before the checks for them.
    if (o.help)
        return o;
    if (o.script.isEmpty())
        o.error = QStringLiteral("--run-script needs a script file");
    else if (o.url.isEmpty())
        o.error = QStringLiteral("--run-script needs --connect URL");
    return o;
}

QString ScriptCommandLine::HelpText()
{
    return QStringLiteral(
        "Usage: kestrov64 --run-script FILE --connect URL [--loops N] [--delay MS] [--log FILE] [--junit FILE]\n"
        "Runs a test script (a *.csv file of the Test Script dialog) against a slave without a window,\n"
        "for build pipelines.\n"
        "\n"
        "  --run-script FILE  the script: one step per line (description, node, function, fields,\n"
        "                     control); // comments; a line beginning with END ends a pass\n"
        "  --connect URL      the connection, one of\n"
        "                       tcp://HOST:PORT  tcp://[::1]:502             modbus/TCP (port 502)\n"
        "                       tls://HOST:PORT?cert=PATH&key=PATH&ca=PATH   modbus/TCP over TLS (802)\n"
        "                       rtu:/dev/ttyUSB0?baud=19200&parity=E&stop=1&data=8\n"
        "                       ascii:COM3?baud=9600                        (COM n as in the port table)\n"
        "                       daniel-rtu:PORT  daniel-ascii:PORT          DANIEL/ENRON/OMNI serial\n"
        "                       telnet://HOST:23?mode=rtu                   terminal server (rtu, ascii,\n"
        "                       raw://HOST:4001?mode=ascii                  daniel-rtu, daniel-ascii)\n"
        "                     every kind also takes timeout=MS (the reply time, 2000) and name=TEXT\n"
        "  --loops N          passes through the script (default 1); 0 runs until interrupted\n"
        "                     (SIGINT or SIGTERM end a run as Stop does: the summary and the\n"
        "                     reports are still written)\n"
        "  --delay MS         pause before each following step (default 0)\n"
        "  --log FILE         write the failure log: one record per failed step (emptied first)\n"
        "  --junit FILE       write a JUnit XML report: one test case per entry and pass\n"
        "  -h, --help         show this help and exit\n"
        "\n"
        "Prints one line per step: the pass, the entry number and description, PASS or FAIL and why.\n"
        "Frames: binary with CRC-16 on RTU links, binary on modbus/TCP and TLS, ASCII with LRC on\n"
        "ASCII links; the DANIEL/ENRON/OMNI kinds as their RTU or ASCII base. Steps go out back to\n"
        "back (no poll delay between exchanges) unless --delay is given.\n"
        "\n"
        "Exit status: 0 every step passed, 1 a step failed (a script without any entry is one failed\n"
        "step), 2 a usage or connection error (also when the connection is lost during the run; the\n"
        "steps it kept from running are listed as skipped in the JUnit report).\n");
}

int ScriptCommandLine::Main(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    const Options o = Parse(arguments);
    if (o.help) {
        std::fputs(HelpText().toLocal8Bit().constData(), out);
        return kPassed;
    }
    if (!o.error.isEmpty()) {
        Print(err, QStringLiteral("kestrov64: %1\nTry 'kestrov64 --run-script x --help'.").arg(o.error));
        return kUsage;
    }
    return Run(o, out, err);
}

// Anything that can be refused without the slave is refused first: the URL, the script, the log
// and the report path. The calls that follow depend on their order: the framing is set before the
// runner opens the script, and the signals are connected before the loop starts.
int ScriptCommandLine::Run(const Options& o, std::FILE* out, std::FILE* err)
{
    ConnectUrl url = ConnectUrl::Parse(o.url);
    if (!url.ok)
        return Usage(err, url.error);
    ScriptReader reader;
    QString problem;
    if (!reader.Open(o.script, &problem))
        return Usage(err, QStringLiteral("cannot read the script %1: %2").arg(o.script, problem));
    if (!o.log.isEmpty()) {
        QFile log(o.log);
        // Drops the records of an earlier run and finds a path that cannot be written before a
        // connection is made.
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return Usage(err, QStringLiteral("cannot write the log %1: %2").arg(o.log, log.errorString()));
    }
    if (!o.junit.isEmpty()) {
        // Refused now rather than after a run whose report then has nowhere to go.
        QSaveFile junit(o.junit);
        if (!junit.open(QIODevice::WriteOnly))
            return Usage(err, QStringLiteral("cannot write the JUnit report %1: %2").arg(o.junit, junit.errorString()));
        // Only the opening was to be tested; this keeps the empty file from replacing an existing
        // report.
        junit.cancelWriting();
    }

    CAppCore core;
    core.SetPollDelay(0); // back to back; --delay paces the steps
    QString failure;
    CConnect* connection = OpenUrlConnection(core, url, &failure);
    if (!connection)
        return Usage(err, QStringLiteral("cannot connect to %1: %2").arg(o.url, failure));
    const ConnectionSettings& s = connection->settings;
    // What the link says while the script runs (a drop) goes into the summary.
    failure.clear();
    // A later message replaces an earlier one, so the summary shows the last thing the link said.
    QObject::connect(&core, &CLinkHub::message, [&](const QString&, const QString& text, const QString& detail) {
        failure = detail.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, detail);
    });

    const Framing framing = Framing::For(&connection->settings);
    // The script was opened before the connection existed, with the default framing. The right one
    // has to be in place before runner.Open, which already reads an entry.
    reader.SetFraming(framing);
    ScriptLink link(core, core.NextOwnerId(), s.name);
    // Runner and link refer to each other: frames go out through link.Send, and replies come back
    // through the handler set next. It must be set before the loop starts, or a reply would have
    // nowhere to go.
    ScriptRunner runner(reader, [&link](const uint8_t* frame, int length) { return link.Send(frame, length); });
    link.SetReplyHandler(
        [&runner](int code, const uint8_t* bytes, int count) { runner.ReplyArrived(code, bytes, count); });

    std::vector<Case> cases;
    QElapsedTimer total, step, flushed;
    bool linkLost = false;
    QObject::connect(&runner, &ScriptRunner::stepReported, [&](const ScriptRunner::Step& st) {
        // Read before the restart, so the value spans the time from the previous report to this
        // one.
        const double seconds = step.nsecsElapsed() / 1e9;
        step.restart();
        cases.push_back({st, seconds});
        // Once set it stays set, even if a later step should pass.
        linkLost = linkLost || st.result == StepResult::LinkError;
        QString line = QStringLiteral("pass %1 entry #%2 %3: %4")
                           .arg(st.pass)
                           .arg(st.entryNumber)
                           .arg(ScriptText(st.description),
                                st.result == StepResult::Passed ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
        if (st.result != StepResult::Passed)
            line += QStringLiteral(" (%1)").arg(st.reason);
        // Step lines reach a pipe or file at least every 100 ms and at the
        // end, not one system call per step.
        std::fputs(line.toLocal8Bit().constData(), out);
        std::fputc('\n', out);
        // The timer is not valid before the first line, so that one is flushed at once. Lines
        // still buffered at the end go out with the summary, as Print flushes.
        if (!flushed.isValid() || flushed.elapsed() >= 100) {
            std::fflush(out);
            flushed.start();
        }
    });

    ScriptRunner::Options options;
    options.showHex = true;
    options.display = false; // only failed steps' records need the texts
    options.stepDelay = static_cast<int>(o.delay);
    options.loopCount = static_cast<int>(o.loops);
    runner.Open(options);
    // A script without an entry is one failed step, reported as such.
    const bool noEntry = runner.entry().result == StepResult::ParseError &&
                         runner.entry().errorText == QLatin1String("No Entry In Script");

    ScriptRunner::LoopSettings loop = runner.OpenLoopControl();
    loop.logErrors = !o.log.isEmpty();
    loop.logFile = o.log;
    // 0 loops means no limit, so count, which is then 0 too, is not meant as a number of passes.
    loop.continuous = o.loops == 0;
    loop.count = static_cast<int>(std::min<int64_t>(o.loops, INT32_MAX));
    loop.delayOn = o.delay > 0;
    loop.delay = static_cast<int>(o.delay);

    QEventLoop running;
    // Connected before StartLoop. Should the loop already end inside that call, quit has no effect
    // on an event loop that is not running yet; the looping() test before exec keeps the program
    // from waiting forever in that case.
    QObject::connect(&runner, &ScriptRunner::loopEnded, &running, &QEventLoop::quit);
    total.start();
    step.start();
    // Failure here is reported as a log that cannot be opened, the one file the loop itself is
    // given.
    if (!runner.StartLoop(loop)) {
        runner.Close();
        return Usage(err, QStringLiteral("cannot write the log %1").arg(o.log));
    }
    if (noEntry)
        runner.Stop(); // that one step was all there is
    // SIGINT and SIGTERM end the run as "Stop" does: the step in flight ends,
    // then the summary and the reports are written.
    bool interrupted = false;
    const StopSignals stopSignals([&] {
        interrupted = true;
        runner.Stop();
        running.quit();
    });
    if (runner.looping())
        running.exec();
    if (interrupted)
        Print(err, QStringLiteral("kestrov64: interrupted"));
    runner.Close();
    const double seconds = total.nsecsElapsed() / 1e9;

    const int failed = runner.failedCount();
    NotRun skipped;
    // Needs the last reported step to know where the run broke off, so this must come before the
    // skipped cases are appended to cases. An interrupted run whose link held lists nothing as
    // skipped. OnePass reads the script from disk again.
    if (linkLost && !cases.empty())
        skipped = NeverRun(OnePass(o.script, framing), cases.back().step, o.loops);
    const QString notRun = skipped.count > 0 ? QStringLiteral(", %1 not run").arg(skipped.count) : QString();
    // The total covers the steps that ran; those never reached are named separately, as in "3
    // steps: 2 passed, 1 failed, 12 not run".
    Print(out, QStringLiteral("%1 steps: %2 passed, %3 failed%4")
                   .arg(runner.passedCount() + failed)
                   .arg(runner.passedCount())
                   .arg(failed)
                   .arg(notRun));
    cases.insert(cases.end(), skipped.cases.begin(), skipped.cases.end());
    // A starting value: a report that cannot be written or a lost link replaces it with kUsage
    // below, so exit status 2 wins over 1.
    int code = failed == 0 ? kPassed : kFailed;
    if (!o.junit.isEmpty()) {
        QString why;
        if (!WriteJunit(o.junit, o, cases, seconds, &why)) {
            Print(err, QStringLiteral("kestrov64: cannot write the JUnit report %1: %2").arg(o.junit, why));
            code = kUsage;
        }
    }
    if (linkLost) {
        Print(err, QStringLiteral("kestrov64: the connection to %1 failed during the run%2")
                       .arg(o.url, failure.isEmpty() ? QString() : QStringLiteral(": ") + failure));
        code = kUsage;
    }
    return code;
}
