#pragma once

#include "link/ConnectionSettings.h"
#include "link/ConnectDlgValues.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class CConnect;
class CLinkHub;
struct LinkState;

// Opening connections: the Connect command after its dialog, QuickConnect and
// the configuration restore (settings opened as they are), dialling a modem
// and the call events that follow. Works on the link hub and the application
// state and nothing else, so every branch runs without a window; failures go
// out as the hub's message.
class CConnectCommand
{
public:
    // A modem call is being dialled: the GUI shows its status dialog.
    using DialStarted = std::function<void(int64_t callHandle, const QByteArray& number)>;

    CConnectCommand(CLinkHub& hub, LinkState& state, DialStarted dialStarted = {});

    // What Connection Details shows when it opens: the last connection opened
    // (however it was opened, the demo's included; before the first, the
    // settings file's), with the certificate paths and serial settings last
    // entered. The connection list itself is the dialog's to build.
    static ConnectDlgValues Preset(const CLinkHub& hub, const LinkState& state, int32_t lineDevices);

    // The Connect command after OK. Returns the new connection, or nullptr
    // when it failed (the message is out) or a modem call is being dialled.
    CConnect* Run(const ConnectDlgValues& values);

    // The name the dialog's values give a new connection: the alias, else the
    // address or "COMM<n>"; "(1)" appended while a connection has that name.
    QByteArray NameFor(const ConnectDlgValues& values) const;

    // Opens settings the way QuickConnect does (no dialog, no name suffix);
    // they become the last connection's settings. Returns the new connection,
    // or nullptr after the failure message (and for a modem, whose connection
    // only comes with its call-connected event).
    CConnect* Open(const ConnectionSettings& settings);

    // Resolves an IPv4 address or host name as the connect does (waiting at
    // most timeout ms, HostResolver): empty when it can be reached, else
    // "Invalid IP Address" (no answer) or "Invalid Machine Name" (an answer
    // without an IPv4 address).
    static QString AddressProblem(const QByteArray& address, int32_t timeout);

    // Dial steps without the status dialog; reports dialStarted on success.
    bool Dial(int32_t lineSelection, int32_t timeout, int32_t mode);
    // Call connected (a MODEM connection) or call failed / ended.
    void OnCallEvent(int64_t event, int64_t value);

private:
    void Fail(const QString& text, const QString& detail = QString());
    int64_t OpenNetwork(const ConnectionSettings& s);
    int64_t OpenSerial(int32_t comPort, int32_t timeout, int32_t mode);
    bool ResolveIpv4(const ConnectionSettings& s, uint32_t* networkOrder, const QString& detail);

    CLinkHub& hub_;
    LinkState& state_;
    DialStarted dialStarted_;
};
