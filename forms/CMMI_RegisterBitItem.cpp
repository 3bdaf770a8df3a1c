/*
 * Shows and writes one bit of a register, reusing the discrete item's loading and asking steps. It
 * has its own record layout, with the bit index ahead of the request and the state texts present
 * in every file version.
 */
#include "forms/CMMI_RegisterBitItem.h"

#include "common/Archive.h"
#include "forms/ItemArchive.h"
#include "forms/ItemType.h"
#include "forms/ItemWrite.h"

namespace {
constexpr int kWordBits = 16;
} // namespace

CMMI_RegisterBitItem::CMMI_RegisterBitItem(const LogFont& defaultFont) : CMMI_DiscreteItem(defaultFont)
{
    type = ItemType::RegisterBit;
}

void CMMI_RegisterBitItem::SerializeItem(Archive& archive, int version)
{
    using ItemArchive::Io;
    SerializeHead(archive);
    Io(archive, style.useDefaultFont);
    Io(archive, style.transparent);
    Io(archive, style.textColor);
    Io(archive, style.backColor);
    Io(archive, style.logFont);
    Io(archive, writeEnabled);
    archive.io(zeroText);
    archive.io(oneText);
    Io(archive, useBitmaps);
    Io(archive, bitIndex);
    Io(archive, request, version);
    if (archive.isLoading())
        FinishLoad();
}

void CMMI_RegisterBitItem::BuildWriteRequest(CModbusMsg& write, float value) const
{
    // An index past the word gives mask 0, so the word is written back as it was. Index 3 gives
    // mask 0x0008: turning it on makes 0x0005 into 0x000D, and turning it off makes 0x000D into
    // 0x0005.
    const uint16_t mask = bitIndex < kWordBits ? static_cast<uint16_t>(1u << bitIndex) : 0;
    // The other 15 bits come from the last reply, since the function used writes the whole
    // register.
    const uint16_t word = request.data[0];
    write.connectionName = request.connectionName;
    write.node = request.node;
    write.address = request.address;
    write.function = TQ_FN_WRITE_SINGLE_REGISTER;
    write.quantity = 1;
    write.data[0] = ItemWrite::OnOff(value) ? static_cast<uint16_t>(word | mask) : static_cast<uint16_t>(word & ~mask);
}

int CMMI_RegisterBitItem::GetState() const
{
    // Needed ahead of the shift, which is undefined for counts of 32 and more.
    if (bitIndex >= kWordBits)
        return 0;
    return (request.data[0] >> bitIndex) & 1;
}
