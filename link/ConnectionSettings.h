#pragma once

#include "tarquel/tarquel.h"

#include <QByteArray>

#include <cstdint>

class Archive;

// How a connection was opened and what it is called. Plain value: dialogs edit
// a copy, the main frame keeps the last one (quickSettings), and the
// configuration files store it. Texts are 8-bit and compared byte for byte.
struct ConnectionSettings
{
    QByteArray name;
    QByteArray address;        // host or dotted address; phone number for a modem
    ConnectInfo connectInfo{}; // all zero in a new connection
    SerialParams serial = DefaultSerial();
    int32_t isModem = 0;
    int32_t isTcp = 0;
    int32_t isTelnet = 0;
    int32_t isIpv6 = 0;
    int32_t isSecure = 0;
    // With isTelnet: the terminal server is a device server in raw TCP mode
    // (no Telnet on the stream). Stored files carry it in the window slot of
    // connectInfo, which every reader replaces (see StoredConnectInfo).
    int32_t isRaw = 0;
    int32_t portNumber = 1; // serial: COM number; modem: line index + 2
    int32_t tcpPort = 502;
    int32_t mode = TQ_MODE_RTU; // a TQ_MODE_*
    int32_t timeout = 2000;     // ms
    QByteArray certFile;
    QByteArray keyFile;

    static constexpr uint32_t kLinkEventMessage = 1025;

    // 19200 baud, no parity, one stop bit, 8 data bits, the rest 0.
    static SerialParams DefaultSerial();
    // What the main frame starts with before any settings file is read.
    static ConnectionSettings QuickDefaults();

    bool IsRawTcp() const { return isTelnet && isRaw; }
    bool IsNetwork() const { return isTcp || isTelnet || isSecure; }
    bool IsSerial() const { return !isModem && !isTcp && !isTelnet && !isIpv6 && !isSecure; }

    // The connection record of configuration files. Reading stops with
    // ArchiveError on a short file; the fields read before keep their values.
    void WriteRecord(Archive& archive, const QByteArray& versionText) const;
    void ReadRecord(Archive& archive);

    // The window slot of a stored connectInfo means nothing once read back
    // (readers put their own notification target there), so it carries the
    // raw TCP flag: kRawMark when set, the slot as it is otherwise, so files
    // without raw links come out as they always did. Older readers ignore
    // the mark and open such a link as TelNet.
    static constexpr uint64_t kRawMark = 0x5241575400000000ull; // "RAWT" in the upper half
    ConnectInfo StoredConnectInfo() const;
    // Takes a connectInfo as read from a file: isRaw from its window slot.
    void TakeStoredConnectInfo(const ConnectInfo& stored);

    // The two library blocks, little-endian field by field (24 and 28 bytes).
    static void WriteConnectInfo(Archive& archive, const ConnectInfo& info);
    static ConnectInfo ReadConnectInfo(Archive& archive);
    static void WriteSerial(Archive& archive, const SerialParams& params);
    static SerialParams ReadSerial(Archive& archive);
};

static_assert(sizeof(ConnectInfo) == 24, "ConnectInfo is stored byte for byte");
static_assert(sizeof(SerialParams) == 28, "SerialParams is stored byte for byte");
