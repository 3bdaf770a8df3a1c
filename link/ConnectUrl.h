#pragma once

#include "link/ConnectionSettings.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// A connection written as one line of text, for the command line and for
// clients that cannot show the Connection Details dialog:
//
//   tcp://host:502            tcp://[::1]:502          (modbus/TCP; port 502 by default)
//   tls://host:802?cert=PATH&key=PATH&ca=PATH          (modbus/TCP over TLS; port 802)
//   rtu:/dev/ttyUSB0?baud=19200&parity=E&stop=1&data=8 (serial, RTU frames)
//   ascii:COM3?baud=9600                               (serial, ASCII frames; COM n as in the port table)
//   daniel-rtu:COM2   daniel-ascii:/dev/ttyS0          (the DANIEL/ENRON/OMNI variants)
//   telnet://host:23?mode=rtu                          (TelNet terminal server; mode rtu, ascii,
//   raw://host:4001?mode=ascii                          daniel-rtu or daniel-ascii; raw: no Telnet)
//
// Every kind also takes timeout=MS (slave response time, 2000 by default) and
// name=TEXT (the connection's name; the host, or COMM<n>, by default).
// Parsing touches nothing: a serial device path is handed back in `device`
// and BindDevice gives it a COM number in the library's port table when the
// connection is about to be opened.
struct ConnectUrl
{
    bool ok = false;
    QString error;               // why the text is not a connection, when !ok
    ConnectionSettings settings; // ready for CConnectCommand::Open (portNumber 0 until bound when device is set)
    QByteArray device;           // serial: the device path named instead of a COM number
    QByteArray caFile;           // tls: the trusted certificate authority file, when named

    static ConnectUrl Parse(const QString& text);

    // COM number whose port table entry is device: the one that already
    // names it, else the highest free number, set to it. 0 when all 32 are
    // taken (nothing changed then).
    static int32_t BindDevice(const QByteArray& device);
};
