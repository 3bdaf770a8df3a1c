/*
 * Runs a device scan without a window. Main reads the options, turns the URL into connection
 * settings and the texts into a probe and a slave list, and refuses bad input before any link is
 * opened. It then takes one of two paths: FindLineSettings opens the serial line anew for each
 * setting tried, while the plain scan opens one connection and may go on to search the ranges of
 * the slaves found. DeviceScan reports through signals, so a local event loop runs until its
 * finished signal. Findings go to out; summaries and errors go to err.
 */
#include "scripts/ScanCommandLine.h"

#include "link/CConnect.h"
#include "link/ConnectUrl.h"
#include "scan/CAppCore.h"
#include "scripts/DeviceScan.h"
#include "scripts/StopSignals.h"
#include "scripts/UrlConnection.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
void Print(std::FILE* f, const QString& text)
{
    // Written as UTF-8 and flushed line by line, so that a program reading the pipe sees a slave
    // as soon as it is reported.
    std::fputs(text.toUtf8().constData(), f);
    std::fputc('\n', f);
    std::fflush(f);
}

// Returns the exit code, so that a caller can report the problem and leave in one statement.
int Usage(std::FILE* err, const QString& text)
{
    Print(err, QStringLiteral("kestrov64: ") + text);
    Print(err, QStringLiteral("Try 'kestrov64 --scan x --help'."));
    return ScanCommandLine::kUsage;
}

QString Line(const DeviceScan::Result& r)
{
    QString line = QStringLiteral("slave %1: %2").arg(r.slave).arg(DeviceScan::OutcomeText(r));
    if (r.outcome == DeviceScan::Outcome::Exception)
        line += QStringLiteral(" (%1)").arg(r.detail);
    line += QStringLiteral(" in %1 ms").arg(r.ms, 0, 'f', 1);
    if (r.outcome == DeviceScan::Outcome::Answered && !r.detail.isEmpty())
        line += QStringLiteral(": ") + r.detail;
    return line;
}

QJsonObject Json(const DeviceScan::Result& r)
{
    QJsonObject o;
    o[QStringLiteral("slave")] = r.slave;
    o[QStringLiteral("outcome")] = DeviceScan::OutcomeText(r);
    o[QStringLiteral("exception")] = r.exception;
    // Rounds to three decimals: 12.34567 ms becomes 12346 / 1000.0 = 12.346.
    o[QStringLiteral("ms")] = qRound(r.ms * 1000) / 1000.0;
    o[QStringLiteral("detail")] = r.detail;
    return o;
}

// The line settings tried, most usual first.
struct LineSetting
{
    uint32_t baud;
    uint8_t parity;   // 0 none, 1 odd, 2 even
    uint8_t stopBits; // 0 one, 2 two
};

// 9600 with parity 2 and stopBits 0 reads "9600 baud, even parity, 1 stop bit". The stored
// stopBits is a code, not the count: 2 means two, and other values print as one.
QString SettingText(const LineSetting& l)
{
    return QStringLiteral("%1 baud, %2, %3 stop bit%4")
        .arg(l.baud)
        .arg(l.parity == 2   ? QStringLiteral("even parity")
             : l.parity == 1 ? QStringLiteral("odd parity")
                             : QStringLiteral("no parity"))
        .arg(l.stopBits == 2 ? 2 : 1)
        .arg(l.stopBits == 2 ? QStringLiteral("s") : QString());
}

// Tries the rates in the order given, each with four combinations of parity and stop bits, and
// asks the one slave at each setting. The search does not stop at the first answer, so several
// settings may be printed. It returns kFound if at least one answered, and kUsage for bad input or
// a line that cannot be opened.
int FindLineSettings(ConnectUrl& parsed, const QString& url, const std::vector<int>& slaves,
                     const DeviceScan::Probe& probe, const QString& bauds, bool json, std::FILE* out, std::FILE* err)
{
    if (!parsed.settings.IsSerial())
        return Usage(err, QStringLiteral("--line-settings searches the settings of a serial line, not of %1").arg(url));
    // Without --slaves the list holds the 247 default addresses and is refused here. Address 0 is
    // refused because a broadcast on a serial line gets no reply that could prove a setting right.
    if (slaves.size() != 1 || slaves[0] == 0)
        return Usage(err, QStringLiteral("--line-settings wants one slave address, as --slaves 7"));
    std::vector<LineSetting> tried;
    // Empty parts are skipped and blanks trimmed, so "9600,, 19200" gives two rates. The whole
    // list is checked before the first port is opened.
    for (const QString& text : bauds.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint32_t baud = text.trimmed().toUInt(&ok);
        if (!ok || baud < 50 || baud > 4000000)
            return Usage(err,
                         QStringLiteral("--bauds wants rates from 50 to 4000000, as 9600,19200: not %1").arg(text));
        // Parity and stop bit codes as in LineSetting: 8E1, 8N1, 8O1, then 8N2. The eight default
        // rates make 32 settings to try.
        for (const auto& [parity, stop] : {std::pair<uint8_t, uint8_t>{2, 0}, {0, 0}, {1, 0}, {0, 2}})
            tried.push_back({baud, parity, stop});
    }
    int answered = 0;
    for (const LineSetting& l : tried) {
        // A copy, so that the timeout and whatever else the URL set stay the same while the three
        // line values change.
        ConnectUrl at = parsed;
        at.settings.serial.baud = l.baud;
        at.settings.serial.parity = l.parity;
        at.settings.serial.stopBits = l.stopBits;
        // Each setting gets its own core, which goes out of scope before the next one is tried.
        // The scan is declared after the core it refers to and is therefore destroyed first.
        CAppCore core;
        core.SetPollDelay(0);
        QString failure;
        CConnect* connection = OpenUrlConnection(core, at, &failure);
        if (!connection)
            return Usage(err, QStringLiteral("cannot connect to %1: %2").arg(url, failure));
        DeviceScan scan(core, core.NextOwnerId(), connection->settings.name, Framing::For(&connection->settings));
        DeviceScan::Result got;
        // One slave is asked, so a single result is enough to hold its outcome. Both signals are
        // connected before Start, so that none can be missed.
        QObject::connect(&scan, &DeviceScan::result, [&](const DeviceScan::Result& r) { got = r; });
        QEventLoop loop;
        QObject::connect(&scan, &DeviceScan::finished, &loop, &QEventLoop::quit);
        scan.Start(slaves, probe);
        loop.exec();
        // An exception also proves that the setting is right, since the slave understood the
        // request well enough to refuse it.
        if (!got.Present())
            continue;
        ++answered;
        if (json) {
            QJsonObject o = Json(got);
            o[QStringLiteral("baud")] = static_cast<int>(l.baud);
            o[QStringLiteral("parity")] = QString(QLatin1Char(l.parity == 2 ? 'E' : l.parity == 1 ? 'O' : 'N'));
            o[QStringLiteral("stop")] = l.stopBits == 2 ? 2 : 1;
            Print(out, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
        } else {
            Print(out, QStringLiteral("slave %1 answers at %2 (%3)")
                           .arg(got.slave)
                           .arg(SettingText(l), DeviceScan::OutcomeText(got)));
        }
    }
    // Goes to err, which leaves out with nothing but the settings found, even when a program reads
    // it as JSON.
    Print(err,
          QStringLiteral("slave %1 answered at %2 of %3 line settings").arg(slaves[0]).arg(answered).arg(tried.size()));
    return answered > 0 ? ScanCommandLine::kFound : ScanCommandLine::kNone;
}
} // namespace

bool ScanCommandLine::Wanted(const QStringList& arguments)
{
    // Looks for the exact word, so the URL must follow as an argument of its own; "--scan=URL" is
    // not recognised.
    return arguments.contains(QStringLiteral("--scan"));
}

QString ScanCommandLine::HelpText()
{
    return QStringLiteral(
        "Usage: kestrov64 --scan URL [--slaves LIST] [--probe PROBE] [--timeout MS] [--ranges [--span N]]\n"
        "                  [--line-settings [--bauds LIST]] [--json]\n"
        "Asks each slave address one question and prints one line per slave that answered.\n"
        "\n"
        "  URL            tcp://host:502, tls://host:802?cert=&key=&ca=, rtu:/dev/ttyUSB0?baud=19200&parity=E,\n"
        "                 ascii:COM3?baud=9600, telnet://host:23?mode=rtu, raw://host:4001?mode=rtu\n"
        "  --slaves LIST  the addresses, as 1-247 or 1,5,10-20 (default 1-247; on Modbus/TCP also 0\n"
        "                 and 255). Address 0 is the broadcast on serial lines: it is asked only\n"
        "                 when the list names it\n"
        "  --probe PROBE  read:40001 (one point: 0xxxx coils, 1xxxx inputs, 3xxxx input registers,\n"
        "                 4xxxx holding registers; the default), id (Read Device Identification,\n"
        "                 function 43/14), report (Report Slave ID, function 17) or echo\n"
        "                 (Diagnostics, function 8/0)\n"
        "  --timeout MS   how long each address may take to answer (default: the URL's timeout=,\n"
        "                 else 2000)\n"
        "  --ranges       for each slave found, also find which ranges of coils, inputs, holding and\n"
        "                 input registers answer among points 1 to N (--span, default 10000): reads\n"
        "                 of whole blocks, narrowed on exception 02; at most 4000 requests a slave\n"
        "  --line-settings  on a serial line, with one slave in --slaves: find the line settings at\n"
        "                 which it answers, trying each rate of --bauds LIST (default\n"
        "                 9600,19200,38400,57600,115200,4800,2400,1200) with 8E1, 8N1, 8O1 and 8N2\n"
        "  --json         one JSON object per line instead of text\n"
        "\n"
        "Exit status: 0 when at least one slave answered (normally or with an exception), 1 when\n"
        "none did, 2 on a usage or connection error.\n");
}

// Options are read from left to right, and a later one replaces an earlier one of the same name.
// The exit code depends on the address scan, not on what the range search finds.
int ScanCommandLine::Main(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    QString url;
    QString slaveList;
    QString probeText = QStringLiteral("read:40001");
    int timeout = 0;
    bool json = false;
    bool ranges = false;
    bool lineSettings = false;
    QString bauds = QStringLiteral("9600,19200,38400,57600,115200,4800,2400,1200");
    int span = DeviceScan::kDefaultSpan;
    // Argument 0 is the program itself.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Takes the next argument as the option's value and moves i past it, so that the loop does
        // not read it as an option. It returns false when the option stands last. The value is
        // taken as it is: in "--slaves --json" the list would be "--json".
        auto value = [&](QString* into) {
            if (i + 1 >= arguments.size())
                return false;
            *into = arguments[++i];
            return true;
        };
        QString text;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(HelpText().toUtf8().constData(), out);
            return kFound;
        } else if (a == QLatin1String("--scan")) {
            if (!value(&url))
                return Usage(err, QStringLiteral("--scan needs a URL"));
        } else if (a == QLatin1String("--slaves")) {
            if (!value(&slaveList))
                return Usage(err, QStringLiteral("--slaves needs a list"));
        } else if (a == QLatin1String("--probe")) {
            if (!value(&probeText))
                return Usage(err, QStringLiteral("--probe needs a probe"));
        } else if (a == QLatin1String("--timeout")) {
            bool ok = false;
            // A missing value leaves ok false, so it gets the same message as one that is not a
            // number or is out of range.
            timeout = value(&text) ? text.toInt(&ok) : 0;
            if (!ok || timeout < 10 || timeout > 300000)
                return Usage(err, QStringLiteral("--timeout wants milliseconds from 10 to 300000"));
        } else if (a == QLatin1String("--json")) {
            json = true;
        } else if (a == QLatin1String("--ranges")) {
            ranges = true;
        } else if (a == QLatin1String("--line-settings")) {
            lineSettings = true;
        } else if (a == QLatin1String("--bauds")) {
            if (!value(&bauds))
                return Usage(err, QStringLiteral("--bauds needs a list of rates"));
        } else if (a == QLatin1String("--span")) {
            bool ok = false;
            span = value(&text) ? text.toInt(&ok) : 0;
            if (!ok || span < 1 || span > 65536)
                return Usage(err, QStringLiteral("--span wants a point number from 1 to 65536"));
        } else {
            return Usage(err, QStringLiteral("unknown option %1").arg(a));
        }
    }
    ConnectUrl parsed = ConnectUrl::Parse(url);
    if (!parsed.ok)
        return Usage(err, parsed.error);
    DeviceScan::Probe probe;
    QString problem;
    if (!DeviceScan::ParseProbe(probeText, &probe, &problem))
        return Usage(err, problem);
    std::vector<int> slaves;
    const bool tcp = parsed.settings.isTcp || parsed.settings.isSecure;
    if (slaveList.isEmpty()) {
        for (int s = 1; s <= 247; ++s)
            slaves.push_back(s);
        // On these links 0 and 255 are asked as well, which makes 249 addresses instead of 247.
        if (tcp) {
            slaves.insert(slaves.begin(), 0);
            slaves.push_back(255);
        }
    } else if (!DeviceScan::ParseSlaves(slaveList, &slaves, &problem)) {
        return Usage(err, problem);
    }
    // 0 means that --timeout was not given, and the settings parsed from the URL keep theirs.
    if (timeout > 0)
        parsed.settings.timeout = timeout;
    // Has to branch off before the connection below is opened, because the search opens the same
    // port itself with other settings.
    if (lineSettings)
        return FindLineSettings(parsed, url, slaves, probe, bauds, json, out, err);

    CAppCore core;
    core.SetPollDelay(0);
    QString failure;
    CConnect* connection = OpenUrlConnection(core, parsed, &failure);
    if (!connection)
        return Usage(err, QStringLiteral("cannot connect to %1: %2").arg(url, failure));

    DeviceScan scan(core, core.NextOwnerId(), connection->settings.name, Framing::For(&connection->settings));
    std::vector<DeviceScan::Result> present;
    // Results are printed as they arrive. The ones kept in present later decide the exit code and
    // which slaves get a range search.
    QObject::connect(&scan, &DeviceScan::result, [&](const DeviceScan::Result& r) {
        if (!r.Present())
            return;
        present.push_back(r);
        Print(out, json ? QString::fromUtf8(QJsonDocument(Json(r)).toJson(QJsonDocument::Compact)) : Line(r));
    });
    QString ended;
    QEventLoop loop;
    // An empty reason stands for a scan that ran to its end; other text says why it ended early.
    // This connection stays in place and also ends the waits of the range search.
    QObject::connect(&scan, &DeviceScan::finished, [&](const QString& reason) {
        ended = reason;
        loop.quit();
    });
    // Declared after scan, which it refers to, so it is destroyed first. It stays in force during
    // the range search too.
    const StopSignals stopSignals([&scan] { scan.Stop(); });
    scan.Start(slaves, probe);
    loop.exec();
    bool stopped = !ended.isEmpty();
    Print(err, QStringLiteral("%1 of %2 addresses answered%3")
                   .arg(present.size())
                   .arg(scan.Done())
                   .arg(stopped ? QStringLiteral("; the scan ended early: ") + ended : QString()));
    if (!stopped && ranges) {
        for (const DeviceScan::Result& r : present) {
            std::vector<DeviceScan::Range> found;
            // The handler writes to found, which lives for one turn of this loop. Naming loop as
            // the context object lets the disconnect below remove this connection; left in place,
            // it would write to a destroyed vector on the next slave.
            QObject::connect(&scan, &DeviceScan::rangeFound, &loop,
                             [&](const DeviceScan::Range& range) { found.push_back(range); });
            scan.FindRanges(r.slave, {1, 2, 3, 4}, span);
            loop.exec();
            QObject::disconnect(&scan, &DeviceScan::rangeFound, &loop, nullptr);
            // One line for each of the four tables, also when the search found nothing in it.
            for (int function : {1, 2, 3, 4}) {
                if (json) {
                    QJsonObject o;
                    o[QStringLiteral("slave")] = r.slave;
                    o[QStringLiteral("table")] = DeviceScan::TableName(function);
                    // The table has a field of its own here, so the text is cut down to what
                    // follows its last space. This relies on a range list that has no spaces in
                    // it.
                    o[QStringLiteral("ranges")] = DeviceScan::RangesText(function, found).section(QLatin1Char(' '), -1);
                    Print(out, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
                } else {
                    Print(out, QStringLiteral("slave %1 ranges: %2")
                                   .arg(r.slave)
                                   .arg(DeviceScan::RangesText(function, found)));
                }
            }
            // With the connection closed the remaining slaves cannot be asked, so the loop ends;
            // otherwise the next slave has its turn.
            if (!ended.isEmpty()) {
                Print(err, QStringLiteral("kestrov64: ranges of slave %1: %2").arg(r.slave).arg(ended));
                if (!core.IsConnectionOpen(connection->settings.name))
                    break;
                ended.clear();
            }
        }
    }
    return present.empty() ? kNone : kFound;
}
