/*
 * Gives each field type one Io call that both loads and stores, with the archive's mode choosing
 * the direction. An item can therefore list its fields once, and the order of those calls is the
 * file layout.
 */
#include "forms/ItemArchive.h"

#include "common/Archive.h"
#include "common/LogFont.h"
#include "forms/ItemRect.h"
#include "link/CModbusMsg.h"

namespace ItemArchive {

void Io(Archive& archive, int32_t& value)
{
    archive.io(value);
}

void Io(Archive& archive, uint16_t& value)
{
    archive.io(value);
}

void Io(Archive& archive, uint32_t& value)
{
    archive.io(value);
}

void Io(Archive& archive, float& value)
{
    if (archive.isStoring())
        archive.writeFloat(value);
    else
        value = archive.readFloat();
}

void Io(Archive& archive, ColorRef& value)
{
    archive.io(value.value);
}

void Io(Archive& archive, ItemRect& value)
{
    // The order left, top, right, bottom is part of the stored format.
    archive.io(value.left);
    archive.io(value.top);
    archive.io(value.right);
    archive.io(value.bottom);
}

void Io(Archive& archive, LogFont& value)
{
    if (archive.isStoring())
        value.Write(archive);
    else
        value = LogFont::Read(archive);
}

void Io(Archive& archive, CModbusMsg& request, int version)
{
    // The caller's version counts only when loading; a record loaded from an older layout is
    // stored again in the newest one.
    request.SerializeRequest(archive, archive.isStoring() ? kNewestVersion : version);
}

} // namespace ItemArchive
