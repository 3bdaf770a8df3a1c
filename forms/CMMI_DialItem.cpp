/*
 * Sets the dial's defaults and moves its record between the fields and an archive. One function
 * serves loading and storing, so the order of its calls is the file layout: the angles sit between
 * the two halves of the register fields and the request comes last. A load ends by bounding the
 * needle fields, finishing the base's font and decimals, and reading the face picture.
 */
#include "forms/CMMI_DialItem.h"

#include "common/Archive.h"
#include "forms/ItemArchive.h"
#include "forms/ItemBitmap.h"
#include "forms/ItemLimits.h"
#include "forms/ItemType.h"

namespace {
// Bar graphs and dials got their raw range with "1.12".
constexpr int kVersionWithRawRange = 9;
} // namespace

CMMI_DialItem::CMMI_DialItem(const LogFont& defaultFont) : CMMI_RegisterItem(defaultFont)
{
    type = ItemType::Dial;
    decimals = 2;
}

void CMMI_DialItem::SerializeItem(Archive& archive, int version)
{
    using ItemArchive::Io;
    SerializeHead(archive);
    SerializeValueHead(archive);
    Io(archive, zeroAngle);
    Io(archive, fullAngle);
    SerializeValueTail(archive);
    Io(archive, needleWidth);
    Io(archive, needleLength);
    Io(archive, needleX);
    Io(archive, needleY);
    Io(archive, zeroValue);
    Io(archive, fullValue);
    Io(archive, clockwise);
    Io(archive, needleColor);
    archive.io(faceFile);
    // A version 8 record goes from faceFile straight to the request; a new item then keeps its raw
    // range of 0 to 65535.
    if (archive.isStoring() || version >= kVersionWithRawRange)
        SerializeRawRange(archive);
    Io(archive, request, version);
    if (archive.isLoading()) {
        needleWidth = ItemLimits::PenWidth(needleWidth);
        needleLength = ItemLimits::Coordinate(needleLength);
        needleX = ItemLimits::Coordinate(needleX);
        needleY = ItemLimits::Coordinate(needleY);
        FinishLoad();
        LoadFace();
    }
}

void CMMI_DialItem::LoadFace()
{
    faceBitmap = ItemBitmap::Load(faceFile);
}
