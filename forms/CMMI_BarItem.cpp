/*
 * Sets a bar graph's defaults and moves its record to or from an archive; one routine serves both
 * directions, so the order of its calls is the stored layout.
 */
#include "forms/CMMI_BarItem.h"

#include "common/Archive.h"
#include "forms/ItemArchive.h"
#include "forms/ItemLimits.h"
#include "forms/ItemType.h"

namespace {
// Bar graphs and dials got their raw range with "1.12".
constexpr int kVersionWithRawRange = 9;
} // namespace

CMMI_BarItem::CMMI_BarItem(const LogFont& defaultFont) : CMMI_RegisterItem(defaultFont)
{
    type = ItemType::Bar;
    decimals = 2;
}

void CMMI_BarItem::SerializeItem(Archive& archive, int version)
{
    using ItemArchive::Io;
    SerializeHead(archive);
    SerializeValueHead(archive);
    SerializeValueTail(archive);
    Io(archive, vertical);
    Io(archive, lowLimit);
    Io(archive, highLimit);
    Io(archive, borderWidth);
    Io(archive, showScale);
    Io(archive, showBorder);
    Io(archive, borderColor);
    // Storing always includes the raw range. Loading version 8 or older must skip it, or the bytes
    // of the request would be taken for it.
    if (archive.isStoring() || version >= kVersionWithRawRange)
        SerializeRawRange(archive);
    Io(archive, request, version);
    if (archive.isLoading()) {
        borderWidth = ItemLimits::PenWidth(borderWidth);
        FinishLoad();
    }
}
