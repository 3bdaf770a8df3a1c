#include "forms/CMMI_DiscreteItem.h"

#include "common/Archive.h"
#include "forms/ItemArchive.h"
#include "forms/ItemBitmap.h"
#include "forms/ItemLimits.h"
#include "forms/ItemType.h"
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
    ItemLimits::Font(style.logFont);
    style.MakeFont();
    LoadBitmaps();
}

void CMMI_DiscreteItem::LoadBitmaps()
{
    if (useBitmaps == 1) {
        zeroBitmap = ItemBitmap::Load(zeroText);
        oneBitmap = ItemBitmap::Load(oneText);
    } else {
        zeroBitmap = QImage();
        oneBitmap = QImage();
    }
}

int CMMI_DiscreteItem::GetState() const
{
    return request.data[0] != 0 ? 1 : 0;
}

std::unique_ptr<CModbusMsg> CMMI_DiscreteItem::MakeWriteRequest()
{
    return nullptr; // item writes come with their dialogs
}
