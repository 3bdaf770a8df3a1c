/*
 * Copies Modbus exchange records, gives them a raw frame buffer on demand, and stores or loads
 * them through an Archive. Copy assignment builds on the copy constructor, while CopyFrom
 * transfers a narrower set of fields and gets its target buffer from EnsureRawBuffer.
 * SerializeRequest runs the header fields through one sequence for both directions, so their order
 * is the same in writer and reader.
 */
#include "link/CModbusMsg.h"

#include "common/Archive.h"

#include <algorithm>

namespace {

constexpr int kVersionWithData = 8;
constexpr int kVersionWithConnection = 10;

} // namespace

// Written by hand because the unique_ptr member rules out a defaulted copy; a field added to the
// class must be added to this list too, or copies get its default.
CModbusMsg::CModbusMsg(const CModbusMsg& other)
    : connectionName(other.connectionName), ownerId(other.ownerId), kind(other.kind), result(other.result),
      node(other.node), function(other.function), address(other.address), quantity(other.quantity), data(other.data),
      isTransparent(other.isTransparent),
      rawBuffer(other.rawBuffer ? std::make_unique<RawBuffer>(*other.rawBuffer) : nullptr), rxLength(other.rxLength),
      txLength(other.txLength), rxCapacity(other.rxCapacity), requestId(other.requestId)
{
}

CModbusMsg& CModbusMsg::operator=(const CModbusMsg& other)
{
    if (this != &other) {
        // The copy is complete before this object changes, so a failed allocation leaves it as it
        // was.
        CModbusMsg copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CModbusMsg::RawBuffer& CModbusMsg::EnsureRawBuffer()
{
    if (!rawBuffer)
        rawBuffer = std::make_unique<RawBuffer>(); // value-initialised: zero-filled
    return *rawBuffer;
}

bool CModbusMsg::CopyFrom(const CModbusMsg& source)
{
    if (&source == this)
        return true;
    ownerId = source.ownerId;
    kind = source.kind;
    connectionName = source.connectionName;
    result = source.result;
    node = source.node;
    function = source.function;
    address = source.address;
    quantity = source.quantity;
    std::copy_n(source.data.begin(), kExchangeWords, data.begin());
    if (!source.rawBuffer) {
        // The early return leaves this record's isTransparent, rxLength, txLength and rxCapacity
        // at their old values.
        rawBuffer.reset();
        return true;
    }
    // A buffer already owned is overwritten in place, so pointers from txBuffer and rxBuffer stay
    // valid.
    EnsureRawBuffer() = *source.rawBuffer;
    isTransparent = source.isTransparent;
    rxLength = source.rxLength;
    txLength = source.txLength;
    rxCapacity = source.rxCapacity;
    return true;
}

void CModbusMsg::SerializeRequest(Archive& archive, int version)
{
    archive.io(node);
    archive.io(function);
    archive.io(address);
    archive.io(quantity);
    if (version >= kVersionWithData) {
        // For quantity 5000, kept is 4000: storing adds 1000 zero words and loading skips 2000
        // bytes.
        const int stored = quantity;
        const int kept = std::min(stored, kDataWords);
        if (archive.isStoring()) {
            for (int i = 0; i < kept; ++i)
                archive.writeU16(data[static_cast<std::size_t>(i)]);
            // Words beyond data were never held; keep the layout the count promises.
            for (int i = kept; i < stored; ++i)
                archive.writeU16(0);
        } else {
            for (int i = 0; i < kept; ++i)
                data[static_cast<std::size_t>(i)] = archive.readU16();
            archive.skip(static_cast<std::size_t>(stored - kept) * sizeof(uint16_t));
        }
    }
    if (version >= kVersionWithConnection)
        archive.io(connectionName);
}
