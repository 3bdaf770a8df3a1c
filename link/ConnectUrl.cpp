/*
 * Turns a one-line connection text into ConnectionSettings and finds COM numbers for serial device
 * paths. Parse splits off the kind and looks it up in kSchemes, gathers the options, reads the
 * address part as that kind needs, and applies the options last, so they override what kind and
 * address set. Each problem leaves at once through Failure, and ok is set only at the very end.
 * Parse changes nothing outside its result; BindDevice is the separate step that may write the
 * library's port table.
 */
#include "link/ConnectUrl.h"

#include "link/CLinkHub.h"

#include <QUrl>

#include <array>
#include <map>

namespace {

enum class Family
{
    Network,
    Serial
};

struct Scheme
{
    const char* name;
    Family family;
    int mode; // serial: the protocol mode; network: the default mode
    int kind; // 0 tcp, 1 tls, 2 telnet, 3 raw; serial: -1
    int defaultPort;
};

// The mode column uses the numbers ModeByName returns. For telnet and raw it is only a starting
// value that a mode option can replace; tcp and tls take no such option and stay at 1.
constexpr std::array<Scheme, 8> kSchemes{{
    {"tcp", Family::Network, 1, 0, 502},
    {"tls", Family::Network, 1, 1, 802},
    {"telnet", Family::Network, 1, 2, 23},
    {"raw", Family::Network, 1, 3, 4001},
    {"rtu", Family::Serial, 1, -1, 0},
    {"ascii", Family::Serial, 0, -1, 0},
    {"daniel-rtu", Family::Serial, 3, -1, 0},
    {"daniel-ascii", Family::Serial, 2, -1, 0},
}};

// Compares case-sensitively against lower-case names, so the caller lowers the text first. The
// result points into the constant table and stays valid.
const Scheme* FindScheme(const QString& name)
{
    for (const Scheme& s : kSchemes)
        if (name == QLatin1String(s.name))
            return &s;
    return nullptr;
}

// A whole decimal number within [low, high]; false otherwise.
bool Number(const QString& text, int64_t low, int64_t high, int64_t* value)
{
    // Ten digits at most, so toLongLong cannot overflow: 9999999999 still fits in 64 bits. Leading
    // zeros are accepted, so 0502 gives 502.
    if (text.isEmpty() || text.size() > 10)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const int64_t v = text.toLongLong();
    if (v < low || v > high)
        return false;
    *value = v;
    return true;
}

int ModeByName(const QString& text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("ascii"))
        return 0;
    if (t == QLatin1String("rtu"))
        return 1;
    if (t == QLatin1String("daniel-ascii"))
        return 2;
    if (t == QLatin1String("daniel-rtu"))
        return 3;
    return -1;
}

// Printable 8-bit text: no control characters (a NUL would cut the text the
// library is given), nothing beyond Latin-1 (it would turn into '?').
bool Printable(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() > 0xFF)
            return false;
    return true;
}

// A host name or address literal: printable ASCII without spaces.
bool HostText(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F)
            return false;
    return true;
}

// Linux paths are at most PATH_MAX (4096) bytes with their terminator.
constexpr qsizetype kMaxPath = 4095;

// Starts from a fresh object, so ok stays false and no half-parsed settings get out. The
// two-argument arg fills both places in one pass, so a %1 or %20 inside the user's text is not
// taken as a placeholder.
ConnectUrl Failure(const QString& text, const QString& why)
{
    ConnectUrl u;
    u.error = QStringLiteral("bad connection URL '%1': %2").arg(text, why);
    return u;
}

} // namespace

ConnectUrl ConnectUrl::Parse(const QString& input)
{
    const QString text = input.trimmed();
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (text.isEmpty())
        return Failure(text, QStringLiteral("it is empty"));
    if (colon <= 0)
        return Failure(text, QStringLiteral("no kind before ':' (tcp://, tls://, telnet://, raw://, rtu:, ascii:, "
                                            "daniel-rtu: or daniel-ascii:)"));
    const QString schemeName = text.left(colon).toLower();
    const Scheme* scheme = FindScheme(schemeName);
    if (!scheme)
        return Failure(text, QStringLiteral("unknown kind '%1' (tcp, tls, telnet, raw, rtu, ascii, daniel-rtu or "
                                            "daniel-ascii)")
                                 .arg(schemeName));
    QString rest = text.mid(colon + 1);
    QString query;
    if (const qsizetype q = rest.indexOf(QLatin1Char('?')); q >= 0) {
        query = rest.mid(q + 1);
        rest = rest.left(q);
    }

    // Options: key=value pairs, percent-encoding allowed in values.
    std::map<QString, QString> options;
    if (!query.isEmpty()) {
        for (const QString& pair : query.split(QLatin1Char('&'))) {
            // Only the first '=' splits, so a value may hold more of them. An empty pair, as after
            // a trailing '&', has none and is refused.
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq <= 0)
                return Failure(text, QStringLiteral("option '%1' is not KEY=VALUE").arg(pair));
            const QString key = pair.left(eq).toLower();
            if (options.count(key))
                return Failure(text, QStringLiteral("option '%1' given twice").arg(key));
            // Decoded after the splitting, so an encoded separator stays in the value: name=a%26b
            // gives a&b.
            options[key] = QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8());
        }
    }

    ConnectUrl u;
    ConnectionSettings& s = u.settings;
    s.mode = scheme->mode;
    s.timeout = 2000;
    s.serial = ConnectionSettings::DefaultSerial();
    QStringList allowed{QStringLiteral("timeout"), QStringLiteral("name")};

    if (scheme->family == Family::Network) {
        if (!rest.startsWith(QLatin1String("//")))
            return Failure(text, QStringLiteral("%1 needs '//' and a host, as in %1://host:port").arg(schemeName));
        QString authority = rest.mid(2);
        if (authority.endsWith(QLatin1Char('/')))
            authority.chop(1);
        if (authority.contains(QLatin1Char('/')))
            return Failure(text, QStringLiteral("a network address has no path"));
        QString host;
        QString port;
        // Percent-encoding is undone first, so that the checks below see the
        // text the library will be given.
        const auto decoded = [](const QString& part) { return QUrl::fromPercentEncoding(part.toUtf8()); };
        if (authority.startsWith(QLatin1Char('['))) {
            const qsizetype close = authority.indexOf(QLatin1Char(']'));
            if (close < 0)
                return Failure(text, QStringLiteral("'[' without ']' around the IPv6 address"));
            // A zone as in [fe80::1%25eth0] is percent-encoded.
            host = decoded(authority.mid(1, close - 1));
            const QString after = authority.mid(close + 1);
            if (!after.isEmpty()) {
                if (!after.startsWith(QLatin1Char(':')))
                    return Failure(text, QStringLiteral("':' and a port expected after ']'"));
                port = after.mid(1);
                if (port.isEmpty())
                    return Failure(text, QStringLiteral("no port after ':'"));
            }
            if (host.isEmpty() || !host.contains(QLatin1Char(':')))
                return Failure(text, QStringLiteral("'%1' in brackets is not an IPv6 address").arg(host));
            s.isIpv6 = 1;
        } else {
            // The last colon parts host and port. A bare ::1 splits into host ':' and port 1, and
            // the leftover colon gets it refused below with a hint at brackets.
            const qsizetype c = authority.lastIndexOf(QLatin1Char(':'));
            host = decoded(c >= 0 ? authority.left(c) : authority);
            if (c >= 0) {
                port = authority.mid(c + 1);
                if (port.isEmpty())
                    return Failure(text, QStringLiteral("no port after ':'"));
            }
            if (host.contains(QLatin1Char(':')))
                return Failure(text, QStringLiteral("an IPv6 address goes in brackets, as in [::1]:502"));
        }
        if (host.isEmpty())
            return Failure(text, QStringLiteral("no host"));
        // Bracketed addresses may be 64 characters longer, 317 in all. The message shows the host
        // percent-encoded, so control characters in it are not printed raw.
        if (!HostText(host) || host.size() > 253 + (s.isIpv6 ? 64 : 0))
            return Failure(text, QStringLiteral("host '%1' is not a host name or address")
                                     .arg(QString::fromLatin1(host.toUtf8().toPercentEncoding("[]:%.-_~"))));
        int64_t portNumber = scheme->defaultPort;
        if (!port.isEmpty() && !Number(port, 1, 65535, &portNumber))
            return Failure(text, QStringLiteral("port '%1' is not a number from 1 to 65535").arg(port));
        s.address = host.toLatin1();
        s.name = s.address;
        s.tcpPort = static_cast<int32_t>(portNumber);
        // The kinds exclude each other: just one of isTcp, isSecure and isTelnet gets set. Raw
        // sets isTelnet as well as isRaw, because IsRawTcp asks for both.
        switch (scheme->kind) {
        case 0: s.isTcp = 1; break;
        case 1:
            s.isSecure = 1;
            allowed << QStringLiteral("cert") << QStringLiteral("key") << QStringLiteral("ca");
            break;
        default:
            s.isTelnet = 1;
            s.isRaw = scheme->kind == 3 ? 1 : 0;
            allowed << QStringLiteral("mode");
            break;
        }
    } else {
        // rtu:COM3, rtu:/dev/ttyUSB0; "rtu://COM3" and "rtu:///dev/x" are taken too.
        QString port = rest;
        if (port.startsWith(QLatin1String("//")) && port.size() > 2)
            port = port.mid(2);
        if (port.isEmpty())
            return Failure(text,
                           QStringLiteral("no serial port (COM1 to COM32, or a device path such as /dev/ttyUSB0)"));
        if (port.startsWith(QLatin1Char('/'))) {
            if (port.contains(QChar(0)))
                return Failure(text, QStringLiteral("a device path holds no NUL"));
            u.device = port.toLocal8Bit();
            if (u.device.size() > kMaxPath)
                return Failure(text, QStringLiteral("the device path is longer than %1 bytes").arg(kMaxPath));
            // The default portNumber is 1, which would name COM1; 0 says that BindDevice has still
            // to supply one.
            s.portNumber = 0;
            s.name = u.device;
        } else {
            int64_t com = 0;
            // For com3, Number gets the text 3. COM0 and COM33 fall outside the range, and COM
            // alone leaves an empty text, which Number refuses.
            if (!port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) || !Number(port.mid(3), 1, 32, &com))
                return Failure(text,
                               QStringLiteral("serial port '%1' is neither COM1 to COM32 nor a device path").arg(port));
            s.portNumber = static_cast<int32_t>(com);
            s.name = QByteArrayLiteral("COMM") + QByteArray::number(s.portNumber);
        }
        allowed << QStringLiteral("baud") << QStringLiteral("parity") << QStringLiteral("stop")
                << QStringLiteral("data");
    }

    // The map yields keys in sorted order, so with two bad options the one first by key is
    // reported, not the first typed.
    for (const auto& [key, value] : options) {
        // After this check the branches below need not ask for the kind: baud can only arrive for
        // a serial one, mode only for telnet or raw.
        if (!allowed.contains(key))
            return Failure(text, QStringLiteral("option '%1' does not apply to %2 (it takes %3)")
                                     .arg(key, schemeName, allowed.join(QStringLiteral(", "))));
        int64_t n = 0;
        if (key == QLatin1String("timeout")) {
            if (!Number(value, 1, 600000, &n))
                return Failure(text, QStringLiteral("timeout '%1' is not a number of ms from 1 to 600000").arg(value));
            s.timeout = static_cast<int32_t>(n);
        } else if (key == QLatin1String("name")) {
            if (value.isEmpty())
                return Failure(text, QStringLiteral("empty name"));
            if (!Printable(value))
                return Failure(text, QStringLiteral("the name holds a control character or one beyond Latin-1"));
            s.name = value.toLatin1();
        } else if ((key == QLatin1String("cert") || key == QLatin1String("key") || key == QLatin1String("ca")) &&
                   (value.contains(QChar(0)) || value.toLocal8Bit().size() > kMaxPath)) {
            // One guard for all three paths, placed ahead of their branches. An empty value passes
            // it; for cert and key the check after the loop catches that.
            return Failure(text, QStringLiteral("%1 is not a file path").arg(key));
        } else if (key == QLatin1String("cert")) {
            s.certFile = value.toLocal8Bit();
        } else if (key == QLatin1String("key")) {
            s.keyFile = value.toLocal8Bit();
        } else if (key == QLatin1String("ca")) {
            u.caFile = value.toLocal8Bit();
        } else if (key == QLatin1String("mode")) {
            const int mode = ModeByName(value);
            if (mode < 0)
                return Failure(text,
                               QStringLiteral("mode '%1' is not rtu, ascii, daniel-rtu or daniel-ascii").arg(value));
            s.mode = mode;
        } else if (key == QLatin1String("baud")) {
            if (!Number(value, 50, 4000000, &n))
                return Failure(text, QStringLiteral("baud '%1' is not a rate from 50 to 4000000").arg(value));
            s.serial.baud = static_cast<uint32_t>(n);
        } else if (key == QLatin1String("parity")) {
            const QString p = value.toLower();
            if (p == QLatin1String("n") || p == QLatin1String("none"))
                s.serial.parity = 0;
            else if (p == QLatin1String("o") || p == QLatin1String("odd"))
                s.serial.parity = 1;
            else if (p == QLatin1String("e") || p == QLatin1String("even"))
                s.serial.parity = 2;
            else
                return Failure(text, QStringLiteral("parity '%1' is not N, O or E").arg(value));
        } else if (key == QLatin1String("stop")) {
            if (value != QLatin1String("1") && value != QLatin1String("2"))
                return Failure(text, QStringLiteral("stop bits '%1' are not 1 or 2").arg(value));
            // The stored code is not the count: one stop bit is 0, as in DefaultSerial, and two
            // are 2.
            s.serial.stopBits = value == QLatin1String("1") ? 0 : 2;
        } else if (key == QLatin1String("data")) {
            if (value != QLatin1String("7") && value != QLatin1String("8"))
                return Failure(text, QStringLiteral("data bits '%1' are not 7 or 8").arg(value));
            s.serial.dataBits = static_cast<uint8_t>(value.toInt());
        }
    }
    // Checked after the loop, once both options have had their turn; ca stays optional.
    if (s.isSecure && (s.certFile.isEmpty() || s.keyFile.isEmpty()))
        return Failure(text, QStringLiteral("tls needs the client certificate and key: ?cert=PATH&key=PATH"));

    s.connectInfo = ConnectInfo{};
    s.connectInfo.message = CLinkHub::kLinkEvent;
    s.connectInfo.mode = static_cast<uint16_t>(s.mode);
    s.connectInfo.timeout = static_cast<uint32_t>(s.timeout);
    u.ok = true;
    return u;
}

int32_t ConnectUrl::BindDevice(const QByteArray& device)
{
    int32_t free = 0;
    // Room for one byte more than device, so that a longer entry never reads
    // back cut to the same text, and a path of any length is found again.
    QByteArray buffer(device.size() + 2, '\0');
    // All 32 entries are read before anything is set, unless a match ends the search, since the
    // device may be named behind a free slot. free is overwritten on the way up, so the highest
    // wins: with only 1 and 32 taken by others it ends at 31.
    for (int32_t com = 1; com <= 32; ++com) {
        // Clears the previous entry's text, so that leftovers cannot match.
        buffer.fill('\0');
        const bool used = TqGetComPort(com, buffer.data(), static_cast<int32_t>(buffer.size())) == TQ_OK;
        if (used && device == buffer.constData())
            return com;
        if (!used)
            free = com;
    }
    // 0 stands for both a full table and a refused write.
    if (free == 0 || TqSetComPort(free, device.constData()) != TQ_OK)
        return 0;
    return free;
}
