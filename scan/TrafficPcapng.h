#pragma once

#include <QByteArray>
#include <QString>

class FrameStore;

// The frames of a window as a pcapng capture file for Wireshark and tshark.
//
// Modbus/TCP and TLS frames become Ethernet / IPv4 or IPv6 / TCP packets
// between the real ends of their link (its local and remote address and
// port), with sequence and acknowledgement numbers that run on from packet
// to packet per TCP stream, so they decode as Modbus/TCP with their
// transaction ids (TLS frames are the bytes inside the TLS layer). Serial
// framings - RTU and ASCII on a COM port, a modem, TelNet or raw TCP - go
// out as they were on the line, one user link type per protocol mode:
//   RTU            LINKTYPE_USER0 (147)
//   ASCII          LINKTYPE_USER1 (148)
//   DANIEL RTU     LINKTYPE_USER2 (149)
//   DANIEL ASCII   LINKTYPE_USER3 (150)
// Each packet carries the time its frame was sent or received and its
// direction (inbound or outbound) in its flags.
class TrafficPcapng
{
public:
    static constexpr int kLinkTypeEthernet = 1;
    static constexpr int kLinkTypeUser0 = 147;

    // The user link type of a serial protocol mode (0 to 3).
    static int UserLinkType(int mode);
    static QByteArray Build(const FrameStore& frames);
    // Written atomically (SafeSave); on failure *failure is "<path>: <why>".
    static bool Save(const QString& path, const FrameStore& frames, QString* failure = nullptr);
};
