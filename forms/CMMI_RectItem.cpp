/*
 * Stores and loads the outline and fill of rectangles and, by inheritance, ellipses. The layout is
 * the same in every file version, so the version goes unused.
 */
#include "forms/CMMI_RectItem.h"

#include "common/Archive.h"
#include "forms/ItemArchive.h"
#include "forms/ItemLimits.h"
#include "forms/ItemType.h"

CMMI_RectItem::CMMI_RectItem()
{
    type = ItemType::Rectangle;
}

void CMMI_RectItem::SerializeItem(Archive& archive, int)
{
    using ItemArchive::Io;
    SerializeHead(archive);
    Io(archive, transparent);
    Io(archive, lineColor);
    Io(archive, fillColor);
    Io(archive, lineWidth);
    if (archive.isLoading())
        lineWidth = ItemLimits::PenWidth(lineWidth);
}
