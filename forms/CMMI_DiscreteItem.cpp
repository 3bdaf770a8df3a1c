/*
 * Stores, loads and writes a two-state value. The held request supplies the point to poll, the
 * word that decides the state and the address of a write. GetState and BuildWriteRequest are
 * virtual, so MakeWriteRequest also serves the register-bit item, which replaces just those two
 * steps and the record layout.
 */
#include "forms/CMMI_DiscreteItem.h"

#include "common/Archive.h"
#include "forms/ItemArchive.h"
#include "forms/ItemBitmap.h"
#include "forms/ItemLimits.h"
#include "forms/ItemType.h"
#include "forms/ItemWrite.h"
#include "forms/WriteAsk.h"
#include "scan/RequestKind.h"

namespace {
// State texts and bitmaps came with "1.08".
constexpr int kVersionWithStates = 5;
} // namespace

CMMI_DiscreteItem::CMMI_DiscreteItem(const LogFont& defaultFont) : style(defaultFont)
{
    type = ItemType::Discrete;
    request.kind = RequestKind::FormItem;
    request.node = 0;
    request.function = 0;
    request.address = 0;
    request.quantity = 0;
}

void CMMI_DiscreteItem::SerializeItem(Archive& archive, int version)
{
    using ItemArchive::Io;
    SerializeHead(archive);
    Io(archive, style.useDefaultFont);
    Io(archive, style.transparent);
    Io(archive, style.textColor);
    Io(archive, style.backColor);
    Io(archive, style.logFont);
    Io(archive, writeEnabled);
    // For older files these fields keep the values the object was made with: "0", "1" and no
    // bitmaps.
    if (archive.isStoring() || version >= kVersionWithStates) {
        archive.io(zeroText);
        archive.io(oneText);
        Io(archive, useBitmaps);
    }
    Io(archive, request, version);
    if (archive.isLoading())
        FinishLoad();
}

void CMMI_DiscreteItem::FinishLoad()
{
    // The bounds go first, so that MakeFont works from the mended font description.
    ItemLimits::Font(style.logFont);
    style.MakeFont();
    LoadBitmaps();
}

void CMMI_DiscreteItem::LoadBitmaps()
{
    if (useBitmaps == 1) {
        // A state picture is copied whole over the other state's: without
        // its transparency, or the two would show through each other.
        zeroBitmap = ItemBitmap::Opaque(ItemBitmap::Load(zeroText));
        oneBitmap = ItemBitmap::Opaque(ItemBitmap::Load(oneText));
    } else {
        // Dropping the images matters when useBitmaps was switched off after a load; the old
        // pictures would otherwise stay in memory.
        zeroBitmap = QImage();
        oneBitmap = QImage();
    }
}

int CMMI_DiscreteItem::GetState() const
{
    return request.data[0] != 0 ? 1 : 0;
}

std::unique_ptr<CModbusMsg> CMMI_DiscreteItem::MakeWriteRequest(IWriteAsk& ask)
{
    // Any stored value other than 1 counts as not enabled.
    if (writeEnabled != 1)
        return nullptr;
    // The preset comes from the virtual GetState, so a register bit offers its own bit and not the
    // whole word.
    const std::optional<float> value =
        ask.AskValue(ItemWrite::kOnOffLimits.low, ItemWrite::kOnOffLimits.high, float(GetState()));
    // No value means no request at all.
    if (!value)
        return nullptr;
    auto write = ItemWrite::NewWrite(request, {});
    // The virtual call decides the function and data: a coil write here, a whole-register write
    // for a register bit.
    BuildWriteRequest(*write, *value);
    return write;
}

void CMMI_DiscreteItem::BuildWriteRequest(CModbusMsg& write, float value) const
{
    write.connectionName = request.connectionName;
    write.node = request.node;
    write.address = request.address;
    write.function = TQ_FN_WRITE_SINGLE_COIL;
    write.quantity = 1;
    write.data[0] = static_cast<uint16_t>(ItemWrite::OnOff(value));
}
