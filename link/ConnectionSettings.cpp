/*
 * Supplies default connection settings and moves them to and from an Archive. The record has no
 * field tags, so WriteRecord and ReadRecord, like the helper pairs for the two library blocks,
 * must name the same fields in the same order and widths. The raw TCP flag has no field of its
 * own: it travels inside the stored connectInfo through StoredConnectInfo and
 * TakeStoredConnectInfo.
 */
#include "link/ConnectionSettings.h"

#include "common/Archive.h"

SerialParams ConnectionSettings::DefaultSerial()
{
    SerialParams p{};
    p.baud = 19200;
    p.parity = 0;
    p.stopBits = 0;
    p.dataBits = 8;
    return p;
}

ConnectionSettings ConnectionSettings::QuickDefaults()
{
    ConnectionSettings s;
    s.name = "My Connection";
    s.isTcp = 1;
    s.certFile = "client.crt";
    s.keyFile = "client.key";
    // connectInfo carries its own mode and timeout beside the struct's fields, so both places
    // start with RTU and 2000.
    s.connectInfo.message = kLinkEventMessage;
    s.connectInfo.mode = TQ_MODE_RTU;
    s.connectInfo.timeout = 2000;
    return s;
}

ConnectInfo ConnectionSettings::StoredConnectInfo() const
{
    // Marks a copy, so the live connectInfo keeps its window value.
    ConnectInfo stored = connectInfo;
    if (IsRawTcp())
        stored.window = kRawMark;
    return stored;
}

void ConnectionSettings::TakeStoredConnectInfo(const ConnectInfo& stored)
{
    connectInfo = stored;
    // Only the upper half counts: 0x52415754 there means raw, whatever the lower half holds.
    isRaw = (stored.window >> 32) == (kRawMark >> 32) ? 1 : 0;
}

// Widths of 8, 4, 4, 2, 2 and 4 add up to the 24 stored bytes; the reserved fields are written
// too, to keep that size.
void ConnectionSettings::WriteConnectInfo(Archive& ar, const ConnectInfo& info)
{
    ar.writeU64(info.window);
    ar.writeU32(info.reserved0);
    ar.writeU32(info.message);
    ar.writeU16(info.mode);
    ar.writeU16(info.reserved1);
    ar.writeU32(info.timeout);
}

ConnectInfo ConnectionSettings::ReadConnectInfo(Archive& ar)
{
    ConnectInfo info{};
    info.window = ar.readU64();
    info.reserved0 = ar.readU32();
    info.message = ar.readU32();
    info.mode = ar.readU16();
    info.reserved1 = ar.readU16();
    info.timeout = ar.readU32();
    return info;
}

// Four bytes of baud, four single bytes, four 4-byte values and four single bytes make the 28.
void ConnectionSettings::WriteSerial(Archive& ar, const SerialParams& p)
{
    ar.writeU32(p.baud);
    ar.writeU8(p.parity);
    ar.writeU8(p.stopBits);
    ar.writeU8(p.dataBits);
    ar.writeU8(p.reserved0);
    ar.writeU32(p.waitDsr);
    ar.writeU32(p.waitCts);
    ar.writeU32(p.rtsControl);
    ar.writeU32(p.dtrControl);
    ar.writeU8(p.rtsLead);
    ar.writeU8(p.rtsTail);
    ar.writeU8(p.reserved1[0]);
    ar.writeU8(p.reserved1[1]);
}

SerialParams ConnectionSettings::ReadSerial(Archive& ar)
{
    SerialParams p{};
    p.baud = ar.readU32();
    p.parity = ar.readU8();
    p.stopBits = ar.readU8();
    p.dataBits = ar.readU8();
    p.reserved0 = ar.readU8();
    p.waitDsr = ar.readU32();
    p.waitCts = ar.readU32();
    p.rtsControl = ar.readU32();
    p.dtrControl = ar.readU32();
    p.rtsLead = ar.readU8();
    p.rtsTail = ar.readU8();
    p.reserved1[0] = ar.readU8();
    p.reserved1[1] = ar.readU8();
    return p;
}

// portNumber is not part of the record, so after ReadRecord it keeps its earlier value.
void ConnectionSettings::WriteRecord(Archive& ar, const QByteArray& versionText) const
{
    ar.writeString(versionText);
    ar.writeString(name);
    ar.writeString(address);
    WriteConnectInfo(ar, StoredConnectInfo());
    WriteSerial(ar, serial);
    ar.writeI32(isModem);
    ar.writeI32(isTcp);
    // isIpv6 comes before isTelnet here, unlike in the struct; ReadRecord relies on this order.
    ar.writeI32(isIpv6);
    ar.writeI32(isTelnet);
    ar.writeI32(isSecure);
    ar.writeString(certFile);
    ar.writeString(keyFile);
    ar.writeI32(tcpPort);
    ar.writeI32(mode);
    ar.writeI32(timeout);
}

// Field by field into this object, so a record cut short keeps what was read
// before the end (the restore then reports the archive error).
void ConnectionSettings::ReadRecord(Archive& ar)
{
    (void)ar.readString(); // the record's own version text carries no meaning
    name = ar.readString();
    address = ar.readString();
    TakeStoredConnectInfo(ReadConnectInfo(ar));
    serial = ReadSerial(ar);
    isModem = ar.readI32();
    isTcp = ar.readI32();
    isIpv6 = ar.readI32();
    isTelnet = ar.readI32();
    isSecure = ar.readI32();
    certFile = ar.readString();
    keyFile = ar.readString();
    tcpPort = ar.readI32();
    mode = ar.readI32();
    timeout = ar.readI32();
}
