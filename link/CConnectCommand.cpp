/*
 * Opens links to devices through the library, from dialog values or from ready settings, and keeps
 * the last used settings and status text in the shared LinkState. Run turns the dialog values into
 * settings and hands them to Open, which stores them in quickSettings before taking the network,
 * secure, modem or serial path. A handle obtained there goes to the hub as a new connection. A
 * modem call takes longer: Dial starts it, and OnCallEvent adds the connection when the call is
 * reported connected. Failures are reported through the hub and show as -1, nullptr or false.
 */
#include "link/CConnectCommand.h"

#include "link/LinkState.h"
#include "link/CConnect.h"
#include "link/CLinkHub.h"
#include "link/HostResolver.h"

#include <algorithm>

namespace {

const QString kCaption = QStringLiteral("Kestrov64");

QByteArray Cut(const QByteArray& text, int limit)
{
    return text.left(limit);
}

} // namespace

CConnectCommand::CConnectCommand(CLinkHub& hub, LinkState& state, DialStarted dialStarted)
    : hub_(hub), state_(state), dialStarted_(std::move(dialStarted))
{
}

void CConnectCommand::Fail(const QString& text, const QString& detail)
{
    hub_.Report(kCaption, text, detail);
}

// Fills the dialog from the connection opened last, or from quickSettings when there is none.
// Serial parameters and certificate paths come from quickSettings in both cases, because Run keeps
// them there even when a connect fails.
ConnectDlgValues CConnectCommand::Preset(const CLinkHub& hub, const LinkState& state, int32_t lines)
{
    const ConnectionSettings& quick = state.quickSettings;
    const ConnectionSettings& q = hub.LastOpened() ? *hub.LastOpened() : quick;
    ConnectDlgValues v;
    v.lineDevices = lines;
    v.serial = quick.serial;
    v.address = q.address;
    // An alias equal to the address is shown as empty; NameFor then falls back to the address
    // again.
    v.alias = q.name != q.address ? q.name : QByteArray();
    v.servicePort = q.tcpPort;
    v.isIpv6 = q.isIpv6;
    v.rawTcp = q.IsRawTcp() ? 1 : 0;
    v.certFile = quick.certFile;
    v.keyFile = quick.keyFile;
    v.forceMultiWrite = hub.forceMultiWrite;
    // Selection indexes run 0 TCP, 1 secure, 2 Telnet or raw TCP, then the modem lines from 3,
    // then 32 serial ports. With two lines, port 3 gives 2 + 2 + 3 = 7; the clamp holds the result
    // within 5 to 36.
    if (q.isTcp)
        v.selected = 0;
    else if (q.isSecure)
        v.selected = 1;
    else if (q.isTelnet)
        v.selected = 2;
    else if (q.isModem && lines > 0)
        v.selected = 3;
    else
        v.selected = std::clamp(lines + 2 + q.portNumber, lines + 3, lines + 34);
    const bool network = q.isTcp || q.isSecure || q.isTelnet;
    // Network links carry their timeout and mode in connectInfo, while serial and modem links use
    // the plain fields; OnCallEvent, for one, fills just the latter.
    v.timeout = network ? static_cast<int32_t>(q.connectInfo.timeout) : q.timeout;
    v.mode = network ? q.connectInfo.mode : q.mode;
    return v;
}

QByteArray CConnectCommand::NameFor(const ConnectDlgValues& d) const
{
    QByteArray name = d.alias;
    if (name.isEmpty())
        name = d.selected <= 2 ? d.address : QByteArrayLiteral("COMM") + QByteArray::number(d.ComNumber(d.selected));
    // Connections are looked up and closed by name, so a name in use is extended until it is free:
    // "PLC", then "PLC(1)", then "PLC(1)(1)".
    while (hub_.FindConnection(name))
        name += "(1)";
    return name;
}

CConnect* CConnectCommand::Run(const ConnectDlgValues& d)
{
    // Takes effect before the connect is tried, so it stays changed if that fails.
    hub_.forceMultiWrite = d.forceMultiWrite;
    const int index = d.selected;
    const QByteArray name = NameFor(d);
    ConnectionSettings& quick = state_.quickSettings;

    if (d.IsModemIndex(index)) {
        // Dial takes the number from quickSettings.name, so it has to be stored before the call.
        quick.name = d.address;
        Dial(index - 1, d.timeout, d.mode);
        return nullptr;
    }

    ConnectionSettings s;
    s.name = name;
    s.certFile = d.certFile;
    s.keyFile = d.keyFile;
    s.timeout = d.timeout;
    s.mode = d.mode;
    s.connectInfo = ConnectInfo{};
    s.connectInfo.window = hub_.NotifyToken();
    s.connectInfo.message = CLinkHub::kLinkEvent;
    s.connectInfo.mode = static_cast<uint16_t>(d.mode);
    s.connectInfo.timeout = static_cast<uint32_t>(d.timeout);
    if (index <= 2) {
        s.address = d.address;
        s.tcpPort = d.servicePort;
        s.isIpv6 = d.isIpv6;
        s.serial = quick.serial;
        if (index == 0) {
            s.isTcp = 1;
            // Over IPv6 the mode chosen in the dialog stays in force.
            if (!d.isIpv6) {
                // modbus/TCP over IPv4 always runs in the library's TCP mode.
                s.mode = TQ_MODE_RTU;
                s.connectInfo.mode = TQ_MODE_RTU;
            }
        } else if (index == 1) {
            s.isSecure = 1;
            // Kept even when the connect then fails.
            quick.certFile = d.certFile;
            quick.keyFile = d.keyFile;
        } else {
            s.isTelnet = 1;
            s.isRaw = d.rawTcp ? 1 : 0;
        }
    } else {
        s.portNumber = d.ComNumber(index);
        s.serial = d.serial;
        quick.serial = d.serial;
    }
    // Open overwrites quickSettings at once, so the copy is made here, after the certificate paths
    // or serial parameters were stored and before Open runs. Modem selections have already
    // returned, so nullptr from Open means failure here.
    const ConnectionSettings kept = quick;
    CConnect* c = Open(s);
    if (!c) {
        // A failed connect leaves the last settings as they were, except what
        // the dialog asked to keep (certificate paths, serial settings).
        quick = kept;
        return nullptr;
    }
    // Replaces the name that Open put there, which may be an alias or end in "(1)", with the plain
    // address. A serial link keeps the port text set by OpenSerial.
    if (index <= 2)
        state_.connectionText = QString::fromLatin1(d.address);
    return c;
}

// Tries the look-up and drops the resulting address; an empty string means that it resolved.
QString CConnectCommand::AddressProblem(const QByteArray& address, int32_t timeout)
{
    uint32_t ip = 0;
    return HostResolver::Resolve(address, timeout, &ip);
}

// The unsigned connectInfo timeout is limited to what an int32_t holds: a timeout of -1 stored by
// Run reads as 4294967295 and becomes 2147483647. Zero falls back to the plain timeout field.
bool CConnectCommand::ResolveIpv4(const ConnectionSettings& s, uint32_t* networkOrder, const QString& detail)
{
    // The look-up waits no longer than the slave's answer would.
    const int32_t timeout = s.connectInfo.timeout > 0
                                ? static_cast<int32_t>(std::min<uint32_t>(s.connectInfo.timeout, uint32_t(INT32_MAX)))
                                : s.timeout;
    const QString problem = HostResolver::Resolve(s.address, timeout, networkOrder);
    if (!problem.isEmpty())
        Fail(problem, detail);
    return problem.isEmpty();
}

// -1 on failure, with the failure message already given.
int64_t CConnectCommand::OpenNetwork(const ConnectionSettings& s)
{
    const QByteArray port = QByteArray::number(s.tcpPort);
    const QString detail = CLinkHub::Describe(s);
    const bool raw = !s.isTcp && s.IsRawTcp();
    const QString failure = s.isTcp ? QStringLiteral("modbus/TCP Connection Failed")
                            : raw   ? QStringLiteral("Raw TCP Connection Failed")
                                    : QStringLiteral("TelNet Connection Failed");
    int64_t h = -1;
    // IPv6 hosts go to the library as text, whereas an IPv4 host is resolved here first and passed
    // as a number.
    if (s.isIpv6) {
        const QByteArray host = Cut(s.address, 200);
        h = s.isTcp ? ConnectIP6(host.constData(), port.constData(), &s.connectInfo)
            : raw   ? ConnectRawTCPIP6(host.constData(), port.constData(), &s.connectInfo)
                    : ConnectTelNetIP6(host.constData(), port.constData(), &s.connectInfo);
    } else {
        uint32_t ip = 0;
        // ResolveIpv4 has already given the message, so returning here avoids a second one.
        if (!ResolveIpv4(s, &ip, detail))
            return -1;
        const auto p = static_cast<uint16_t>(s.tcpPort);
        h = s.isTcp ? ConnectTCP2(ip, p, &s.connectInfo)
            : raw   ? ConnectRawTCP(ip, p, &s.connectInfo)
                    : ConnectTelNet(ip, p, &s.connectInfo);
    }
    if (h == -1)
        Fail(failure, detail);
    return h;
}

// Reads the line parameters from quickSettings, which Open must therefore have filled first. A
// mode outside 0 to 3 leaves the handle at -1 and is reported like a failed connect.
int64_t CConnectCommand::OpenSerial(int32_t comPort, int32_t timeout, int32_t mode)
{
    const SerialParams& p = state_.quickSettings.serial;
    int64_t h = -1;
    switch (mode) {
    case 0: h = ConnectASCII(comPort, timeout, &p); break;
    case 1: h = ConnectRTU(comPort, timeout, &p); break;
    case 2: h = ConnectDanielsASCII(comPort, timeout, &p); break;
    case 3: h = ConnectDanielsRTU(comPort, timeout, &p); break;
    default: break;
    }
    if (h == -1) {
        Fail(QStringLiteral("Connection Failed!"), CLinkHub::Describe(state_.quickSettings));
        return -1;
    }
    state_.connectionText = QStringLiteral("COMM%1").arg(comPort);
    return h;
}

CConnect* CConnectCommand::Open(const ConnectionSettings& settings)
{
    ConnectionSettings& quick = state_.quickSettings;
    quick = settings;
    quick.connectInfo.window = hub_.NotifyToken();
    // Works on a copy, since Dial writes to quickSettings while these values are still the ones to
    // open.
    const ConnectionSettings s = quick;
    if (s.isTcp || s.isTelnet) {
        const int64_t h = OpenNetwork(s);
        if (h == -1)
            return nullptr;
        CConnect* c = hub_.AddConnection(h, s);
        state_.connectionText = QString::fromLatin1(s.name);
        return c; // the reply callback waits for link event 3
    }
    if (s.isSecure) {
        const QByteArray host = Cut(s.address, 200);
        const QByteArray port = QByteArray::number(s.tcpPort);
        const QByteArray cert = Cut(s.certFile, 128);
        const QByteArray key = Cut(s.keyFile, 128);
        const int64_t h = SecureConnect(host.constData(), port.constData(), s.isIpv6, &s.connectInfo, cert.constData(),
                                        key.constData());
        if (h == -1) {
            Fail(QString::fromLocal8Bit(GetLastSSLError()), CLinkHub::Describe(s));
            return nullptr;
        }
        CConnect* c = hub_.AddConnection(h, s);
        state_.connectionText = QString::fromLatin1(s.name);
        // Unlike the TCP and Telnet path, this one waits for no link event and declares the
        // connection ready at once.
        hub_.ConnectionReady(c);
        return c;
    }
    if (s.isModem) {
        const int32_t lines = NumberOfLineDevices();
        for (int32_t i = 0; i < lines; ++i) {
            char name[64] = {};
            GetLineDeviceName(i, name);
        }
        // For a modem, portNumber holds the line selection that Dial stored, so reopening the last
        // settings uses the same line. The nullptr that follows does not mean failure.
        Dial(s.portNumber, s.timeout, s.mode);
        return nullptr;
    }
    const int64_t h = OpenSerial(s.portNumber, s.timeout, s.mode);
    if (h == -1)
        return nullptr;
    CConnect* c = hub_.AddConnection(h, s);
    hub_.ConnectionReady(c);
    return c;
}

bool CConnectCommand::Dial(int32_t lineSelection, int32_t timeout, int32_t mode)
{
    ConnectionSettings& quick = state_.quickSettings;
    quick.portNumber = lineSelection;
    quick.timeout = timeout;
    quick.mode = mode;
    // After a call connected the last settings are named "MODEM"; the number
    // dialled then is kept in address so that a redial still has it.
    QByteArray number = quick.name;
    if (quick.isModem && number == "MODEM" && !quick.address.isEmpty())
        number = quick.address;
    DialInfo info{};
    // Copies at most one byte less than the field holds; the zeroed struct supplies the
    // terminator.
    std::copy_n(number.constData(), std::min<qsizetype>(number.size(), sizeof info.number - 1), info.number);
    info.window = hub_.NotifyToken();
    info.message = CLinkHub::kLinkEvent;
    info.mode = static_cast<uint16_t>(mode);
    info.timeout = static_cast<uint32_t>(timeout);
    const int64_t call = DialCall(lineSelection - 1, &info);
    if (call == -1) {
        char state[100] = {};
        GetCallState(state, sizeof state);
        // The prefix takes 21 of the 99 characters, which leaves 78 for the state text.
        Fail((QStringLiteral("Connection Failed -- ") + QString::fromLatin1(state)).left(99));
        return false;
    }
    // The pane names the number dialled, as the status dialog does (a redial
    // of "MODEM" dials the number kept in address).
    state_.connectionText = QString::fromLatin1(number);
    // Stored before dialStarted_ runs, so a connect event handled from inside that callback
    // already finds the number.
    state_.lastDialled = number;
    if (dialStarted_)
        dialStarted_(call, number);
    return true;
}

// Handles the two outcomes of a call and ignores other events. On success, value is the handle of
// the new connection.
void CConnectCommand::OnCallEvent(int64_t event, int64_t value)
{
    if (event == TQ_EVENT_CALL_CONNECTED) {
        ConnectionSettings s;
        s.name = "MODEM";
        s.address = state_.lastDialled;
        s.isModem = 1;
        // Dial left the line, timeout and mode in quickSettings; they must be read before the
        // assignment below replaces it.
        s.portNumber = state_.quickSettings.portNumber;
        s.timeout = state_.quickSettings.timeout;
        s.mode = state_.quickSettings.mode;
        state_.quickSettings = s;
        state_.quickSettings.connectInfo.window = hub_.NotifyToken();
        hub_.ConnectionReady(hub_.AddConnection(value, s));
        return;
    }
    if (event == TQ_EVENT_CALL_FAILED) {
        // A modem connection may already exist when the failure arrives, so it is closed before
        // the message is given.
        if (hub_.IsConnectionOpen("MODEM"))
            hub_.DisconnectByName("MODEM");
        char state[100] = {};
        GetCallState(state, sizeof state);
        Fail((QStringLiteral("Connection Failed -- ") + QString::fromLatin1(state)).left(99));
        state_.connectionText.clear();
    }
}
