/*
 * Stores a bitmap item as its head and file name only; loading fetches the image again through
 * that name.
 */
#include "forms/CMMI_BmpItem.h"

#include "common/Archive.h"
#include "forms/ItemBitmap.h"
#include "forms/ItemType.h"

CMMI_BmpItem::CMMI_BmpItem()
{
    type = ItemType::Bitmap;
}

void CMMI_BmpItem::SerializeItem(Archive& archive, int)
{
    SerializeHead(archive);
    archive.io(fileName);
    if (archive.isLoading())
        LoadBitmap();
}

void CMMI_BmpItem::LoadBitmap()
{
    bitmap = ItemBitmap::Load(fileName);
}
