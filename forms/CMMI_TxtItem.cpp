/*
 * Stores and loads a fixed text with its style, in one layout for every file version. A load
 * bounds the stored font description before MakeFont builds the font from it.
 */
#include "forms/CMMI_TxtItem.h"

#include "common/Archive.h"
#include "forms/ItemArchive.h"
#include "forms/ItemLimits.h"
#include "forms/ItemType.h"

CMMI_TxtItem::CMMI_TxtItem(const LogFont& defaultFont) : style(defaultFont)
{
    type = ItemType::Text;
}

void CMMI_TxtItem::SerializeItem(Archive& archive, int)
{
    using ItemArchive::Io;
    SerializeHead(archive);
    archive.io(text);
    Io(archive, style.useDefaultFont);
    Io(archive, style.transparent);
    Io(archive, style.textColor);
    Io(archive, style.backColor);
    Io(archive, style.logFont);
    if (archive.isLoading()) {
        ItemLimits::Font(style.logFont);
        style.MakeFont();
    }
}
