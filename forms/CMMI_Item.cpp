#include "forms/CMMI_Item.h"

#include "common/Archive.h"
#include "forms/ItemArchive.h"
#include "forms/ItemLimits.h"
#include "link/CModbusMsg.h"

CMMI_Item::~CMMI_Item() = default;

void CMMI_Item::SerializeItem(Archive&, int) {}

std::unique_ptr<CModbusMsg> CMMI_Item::MakeWriteRequest(IWriteAsk&)
{
    return nullptr;
}

void CMMI_Item::SerializeHead(Archive& archive)
{
    const int32_t code = type;
    ItemArchive::Io(archive, rect);
    ItemArchive::Io(archive, selected);
    ItemArchive::Io(archive, type);
    if (archive.isLoading()) {
        // The code ahead of the record decided the class and the layout; a
        // record that claims another type is taken as what it was read as.
        type = code;
        rect = ItemLimits::Rect(rect);
        dirty = 1;
    }
}
