#pragma once

#include "tarquel/tarquel.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>

// What the Connection Details dialog edits. The Connect command fills it (from
// quickSettings and the line devices), runs the dialog on a copy and reads the
// copy back after OK; the dialog itself never touches a connection.
struct ConnectDlgValues
{
    // The entries of "Connect Using:" in their fixed order (see
    // CConnectDlg::BuildConnectionList) and the chosen one.
    QStringList connections;
    int32_t selected = 0;
    int32_t lineDevices = 0; // N: entries 3 .. N+2 are modem lines

    QByteArray address; // IP address, host name or phone number
    int32_t servicePort = 502;
    QByteArray alias;
    int32_t isIpv6 = 0;
    int32_t rawTcp = 0; // "Remote TELNET Server" in raw TCP mode (no TelNet)

    QByteArray certFile; // set through "Security Credentials"
    QByteArray keyFile;

    int32_t timeout = 2000; // slave response timeout, ms; set through "Protocol Selections"
    int32_t mode = 1;       // 0 ASCII, 1 RTU, 2 Daniel ASCII, 3 Daniel RTU
    int32_t forceMultiWrite = 0;

    // Baud, word length, parity, stop bits, DSR/CTS waits, DTR and RTS control
    // and the two RTS delays, exactly the library's block.
    SerialParams serial{9600, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, {0, 0}};

    // Index kinds of the list.
    bool IsModemIndex(int32_t index) const { return index >= 3 && index <= lineDevices + 2; }
    bool IsComIndex(int32_t index) const { return index > lineDevices + 2; }
    // COM number of a serial entry (1..32).
    int32_t ComNumber(int32_t index) const { return index - lineDevices - 2; }
};
