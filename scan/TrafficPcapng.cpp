/*
 * Serialises stored frames into pcapng blocks in one pass, in memory. Build writes a section
 * header, then for each frame an enhanced packet block, preceded by an interface description the
 * first time its link type occurs. Frames whose link has mbap set are wrapped by TcpPacket, with
 * sequence numbers kept per stream; the others go out as raw bytes. The walk has to follow store
 * order, because interface ids and sequence numbers both grow along it.
 */
#include "scan/TrafficPcapng.h"

#include "common/Archive.h"
#include "common/SafeSave.h"
#include "link/FrameStore.h"

#include <array>
#include <cstring>
#include <map>
#include <tuple>

namespace {

constexpr uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr uint32_t kInterfaceDescription = 1;
constexpr uint32_t kEnhancedPacket = 6;
constexpr uint16_t kOptEnd = 0;
constexpr uint16_t kOptUserAppl = 4; // section header
constexpr uint16_t kOptIfName = 2;   // interface description
// Option codes are counted per block type, so this 2 and the one above do not clash.
constexpr uint16_t kOptFlags = 2;    // enhanced packet
constexpr uint32_t kInbound = 1;
constexpr uint32_t kOutbound = 2;

// Locally administered addresses: ours and the device's.
constexpr std::array<uint8_t, 6> kMasterMac{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr std::array<uint8_t, 6> kSlaveMac{0x02, 0x00, 0x00, 0x00, 0x00, 0x02};

// Byte buffer for both orders: U16 and U32 copy the host's memory for block fields, Be16 and Be32
// spell out network order for packet headers.
class Bytes
{
public:
    void U8(uint8_t v) { data.append(static_cast<char>(v)); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void Be16(uint16_t v)
    {
        U8(static_cast<uint8_t>(v >> 8));
        U8(static_cast<uint8_t>(v));
    }
    void Be32(uint32_t v)
    {
        Be16(static_cast<uint16_t>(v >> 16));
        Be16(static_cast<uint16_t>(v));
    }
    void Raw(const void* p, size_t n) { data.append(static_cast<const char*>(p), static_cast<qsizetype>(n)); }
    void Pad4()
    {
        while (data.size() % 4)
            U8(0);
    }
    // The length is that of the value alone; the zero padding comes after it. "Kestrov64" gives
    // length 9 and three padding bytes. Pad4 measures from the start of data, so the fields before
    // an option must end on a multiple of four.
    void Option(uint16_t code, const QByteArray& value)
    {
        U16(code);
        U16(static_cast<uint16_t>(value.size()));
        data.append(value);
        Pad4();
    }
    QByteArray data;
};

// Little-endian throughout (the byte-order magic says so); packet contents
// are network order.
void Block(QByteArray& out, uint32_t type, const QByteArray& body)
{
    Bytes b;
    // 12 covers the type and both copies of the length. The body must be padded to four bytes
    // already: the section header's body is 36 bytes, giving 48.
    const auto total = static_cast<uint32_t>(12 + body.size());
    b.U32(type);
    b.U32(total);
    b.data.append(body);
    b.U32(total);
    out.append(b.data);
}

// Internet checksum: the complement of the ones' complement sum of big-endian 16-bit words. An odd
// last byte counts as the high half of a word. Carries are folded back until none is left: 0xFFFF
// + 0x0002 = 0x10001 folds to 0x0002, and the result is 0xFFFD.
uint16_t Checksum(const QByteArray& bytes, uint32_t sum = 0)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i + 1 < n; i += 2)
        sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
    if (n % 2)
        sum += static_cast<uint32_t>(p[n - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

QByteArray Address(const TqEndpoint& e)
{
    return QByteArray(reinterpret_cast<const char*>(e.address), e.family == 6 ? 16 : 4);
}

// Where a Modbus/TCP frame went when its link did not tell: the loopback and
// the standard port, so it still decodes.
TqEndpoint Stand(const TqEndpoint& e, uint16_t port)
{
    if (e.family == 4 || e.family == 6)
        return e;
    TqEndpoint s{};
    s.family = 4;
    s.port = port;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::memcpy(s.address, loopback, 4);
    return s;
}

// An Ethernet / IP / TCP packet from one end to the other.
QByteArray TcpPacket(const TqEndpoint& from, const TqEndpoint& to, bool fromMaster, uint32_t seq, uint32_t ack,
                     uint16_t ipId, const QByteArray& payload)
{
    const bool v6 = from.family == 6;
    Bytes tcp;
    tcp.Be16(from.port);
    tcp.Be16(to.port);
    tcp.Be32(seq);
    tcp.Be32(ack);
    tcp.U8(5 << 4);   // header of five words
    tcp.U8(0x18);     // PSH, ACK
    tcp.Be16(0xFFFF); // window
    tcp.Be16(0);      // checksum, below
    tcp.Be16(0);
    tcp.data.append(payload);
    // The pseudo header of the checksum.
    Bytes pseudo;
    pseudo.data.append(Address(from));
    pseudo.data.append(Address(to));
    if (v6) {
        pseudo.Be32(static_cast<uint32_t>(tcp.data.size()));
        pseudo.Be32(6);
    } else {
        pseudo.U8(0);
        pseudo.U8(6);
        pseudo.Be16(static_cast<uint16_t>(tcp.data.size()));
    }
    pseudo.data.append(tcp.data);
    // The sum is taken while the checksum field is still zero, then stored at offset 16, behind
    // ports (4), sequence numbers (8), header length and flags (2) and window (2).
    const uint16_t sum = Checksum(pseudo.data);
    tcp.data[16] = static_cast<char>(sum >> 8);
    tcp.data[17] = static_cast<char>(sum);

    Bytes ip;
    if (v6) {
        ip.Be32(0x60000000);
        // IPv6 counts only what follows its header, whereas the IPv4 total below includes its own
        // 20 bytes. IPv6 also has no header checksum.
        ip.Be16(static_cast<uint16_t>(tcp.data.size()));
        ip.U8(6);  // TCP
        ip.U8(64); // hop limit
        ip.data.append(Address(from));
        ip.data.append(Address(to));
    } else {
        ip.U8(0x45);
        ip.U8(0);
        ip.Be16(static_cast<uint16_t>(20 + tcp.data.size()));
        ip.Be16(ipId);
        ip.Be16(0x4000); // don't fragment
        ip.U8(64);       // TTL
        ip.U8(6);        // TCP
        ip.Be16(0);
        ip.data.append(Address(from));
        ip.data.append(Address(to));
        const uint16_t sum4 = Checksum(ip.data);
        ip.data[10] = static_cast<char>(sum4 >> 8);
        ip.data[11] = static_cast<char>(sum4);
    }
    Bytes eth;
    const auto& dst = fromMaster ? kSlaveMac : kMasterMac;
    const auto& src = fromMaster ? kMasterMac : kSlaveMac;
    eth.Raw(dst.data(), dst.size());
    eth.Raw(src.data(), src.size());
    eth.Be16(v6 ? 0x86DD : 0x0800);
    eth.data.append(ip.data);
    eth.data.append(tcp.data);
    return eth.data;
}

using StreamKey = std::tuple<QByteArray, uint16_t, QByteArray, uint16_t>;
// Next sequence number of each end. Starting at 1 matches a connection whose handshake used up
// number 0.
struct Stream
{
    uint32_t masterSeq = 1;
    uint32_t slaveSeq = 1;
};

QByteArray InterfaceName(int linkType)
{
    switch (linkType) {
    case TrafficPcapng::kLinkTypeEthernet: return QByteArrayLiteral("Modbus/TCP");
    case TrafficPcapng::kLinkTypeUser0: return QByteArrayLiteral("Modbus RTU");
    case TrafficPcapng::kLinkTypeUser0 + 1: return QByteArrayLiteral("Modbus ASCII");
    case TrafficPcapng::kLinkTypeUser0 + 2: return QByteArrayLiteral("Modbus RTU (DANIEL/ENRON/OMNI)");
    default: return QByteArrayLiteral("Modbus ASCII (DANIEL/ENRON/OMNI)");
    }
}

} // namespace

// Modes 2 and 3 do not map in numeric order: 3 gives 149 and 2 gives 150. Mode 1 and unknown
// values share 147. InterfaceName has to stay in step with these numbers.
int TrafficPcapng::UserLinkType(int mode)
{
    switch (mode) {
    case 0: return kLinkTypeUser0 + 1;
    case 3: return kLinkTypeUser0 + 2;
    case 2: return kLinkTypeUser0 + 3;
    default: return kLinkTypeUser0;
    }
}

QByteArray TrafficPcapng::Build(const FrameStore& frames)
{
    QByteArray out;
    {
        Bytes shb;
        shb.U32(0x1A2B3C4D);
        shb.U16(1);
        shb.U16(0);
        shb.U32(0xFFFFFFFF); // section length not given
        shb.U32(0xFFFFFFFF);
        shb.Option(kOptUserAppl, QByteArrayLiteral("Kestrov64"));
        // A 32-bit zero is the whole end option: code 0 and length 0.
        shb.U32(kOptEnd);
        Block(out, kSectionHeader, shb.data);
    }
    std::map<int, uint32_t> interfaces; // link type -> interface id
    std::map<StreamKey, Stream> streams;
    uint16_t ipId = 1;
    for (size_t i = 0; i < frames.Size(); ++i) {
        const LinkFrame& f = frames.At(i);
        const bool mbap = f.link && f.link->mbap;
        const int linkType = mbap ? kLinkTypeEthernet : UserLinkType(f.link ? f.link->mode : 1);
        auto it = interfaces.find(linkType);
        if (it == interfaces.end()) {
            Bytes idb;
            idb.U16(static_cast<uint16_t>(linkType));
            idb.U16(0);
            idb.U32(0); // no snapshot limit
            idb.Option(kOptIfName, InterfaceName(linkType));
            idb.U32(kOptEnd);
            Block(out, kInterfaceDescription, idb.data);
            // The id is the map's size before the insertion, so ids run 0, 1, 2 in the order the
            // description blocks are written, which is how pcapng numbers interfaces.
            it = interfaces.emplace(linkType, static_cast<uint32_t>(interfaces.size())).first;
        }
        const bool sent = f.direction == 0;
        QByteArray packet;
        if (mbap) {
            const TqEndpoint master = Stand(f.link->local, 49152);
            const TqEndpoint slave = Stand(f.link->remote, 502);
            // The master's end comes first in the key for both directions, so they share one
            // entry. A first request of 12 bytes has seq 1, ack 1; an 11-byte reply then has seq
            // 1, ack 13, and the next request seq 13, ack 12.
            Stream& s = streams[{Address(master), master.port, Address(slave), slave.port}];
            if (sent) {
                packet = TcpPacket(master, slave, true, s.masterSeq, s.slaveSeq, ipId++, f.bytes);
                s.masterSeq += static_cast<uint32_t>(f.bytes.size());
            } else {
                packet = TcpPacket(slave, master, false, s.slaveSeq, s.masterSeq, ipId++, f.bytes);
                s.slaveSeq += static_cast<uint32_t>(f.bytes.size());
            }
        } else {
            packet = f.bytes;
        }
        Bytes epb;
        // The time is split into high and low halves. The interface block gives no resolution
        // option, so readers take the unit as microseconds, pcapng's default.
        const auto ts = static_cast<uint64_t>(f.timeUs);
        epb.U32(it->second);
        epb.U32(static_cast<uint32_t>(ts >> 32));
        epb.U32(static_cast<uint32_t>(ts));
        epb.U32(static_cast<uint32_t>(packet.size()));
        epb.U32(static_cast<uint32_t>(packet.size()));
        epb.data.append(packet);
        epb.Pad4();
        Bytes flags;
        flags.U32(sent ? kOutbound : kInbound);
        epb.Option(kOptFlags, flags.data);
        epb.U32(kOptEnd);
        Block(out, kEnhancedPacket, epb.data);
    }
    return out;
}

bool TrafficPcapng::Save(const QString& path, const FrameStore& frames, QString* failure)
{
    const QByteArray bytes = Build(frames);
    // Through an archive, which checks that every byte was taken (a short
    // write on a full disk sets no error on the device).
    return SafeSave::WriteArchive(
        path, [&](Archive& archive) { archive.writeRaw(bytes.constData(), bytes.size()); }, failure);
}
