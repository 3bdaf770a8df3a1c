/*
 * Stores a clickable text together with the complete write it sends. Nothing is asked at the
 * click, because function, address and data are all part of the stored request.
 */
#include "forms/CMMI_HotTxtItem.h"

#include "common/Archive.h"
#include "forms/ItemArchive.h"
#include "forms/ItemLimits.h"
#include "forms/ItemType.h"
#include "scan/RequestKind.h"

CMMI_HotTxtItem::CMMI_HotTxtItem(const LogFont& defaultFont) : style(defaultFont)
{
    type = ItemType::HotText;
    request.kind = RequestKind::FormItem;
    request.node = 1;
    request.function = TQ_FN_WRITE_MULTIPLE_COILS;
    request.address = 1;
    request.quantity = 1;
}

void CMMI_HotTxtItem::SerializeItem(Archive& archive, int version)
{
    using ItemArchive::Io;
    SerializeHead(archive);
    archive.io(text);
    Io(archive, style.useDefaultFont);
    Io(archive, borderWidth);
    Io(archive, style.textColor);
    Io(archive, style.backColor);
    Io(archive, borderColor);
    Io(archive, style.logFont);
    Io(archive, request, version);
    if (archive.isLoading()) {
        // Width and font are mended after the whole record has been read, and the font is built
        // last from the mended description.
        borderWidth = ItemLimits::PenWidth(borderWidth);
        ItemLimits::Font(style.logFont);
        style.MakeFont();
    }
}

std::unique_ptr<CModbusMsg> CMMI_HotTxtItem::MakeWriteRequest(IWriteAsk&)
{
    // A copy goes out, so the prepared write stays in the item for the next click.
    auto write = std::make_unique<CModbusMsg>(request);
    // Set again so that the copy carries this kind, whatever the held request says.
    write->kind = RequestKind::FormItem;
    return write;
}
