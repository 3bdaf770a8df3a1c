/*
 * Turns a stored type code into a newly allocated item of the matching class and hands its sole
 * ownership to the caller. The font reaches just those classes whose constructor takes one;
 * rectangles, bitmaps, trends and ellipses are built without it.
 */
#include "forms/ItemFactory.h"

#include "forms/CMMI_BarItem.h"
#include "forms/CMMI_BmpItem.h"
#include "forms/CMMI_DialItem.h"
#include "forms/CMMI_DiscreteItem.h"
#include "forms/CMMI_EllipseItem.h"
#include "forms/CMMI_HotTxtItem.h"
#include "forms/CMMI_RectItem.h"
#include "forms/CMMI_RegisterBitItem.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/CMMI_TextEnumItem.h"
#include "forms/CMMI_TrendItem.h"
#include "forms/CMMI_TxtItem.h"
#include "forms/ItemType.h"

namespace ItemFactory {

std::unique_ptr<CMMI_Item> Create(int32_t type, const LogFont& font)
{
    switch (type) {
    case ItemType::Text: return std::make_unique<CMMI_TxtItem>(font);
    case ItemType::Discrete: return std::make_unique<CMMI_DiscreteItem>(font);
    case ItemType::Register: return std::make_unique<CMMI_RegisterItem>(font);
    case ItemType::Rectangle: return std::make_unique<CMMI_RectItem>();
    case ItemType::Bitmap: return std::make_unique<CMMI_BmpItem>();
    case ItemType::Bar: return std::make_unique<CMMI_BarItem>(font);
    case ItemType::Trend: return std::make_unique<CMMI_TrendItem>();
    case ItemType::Dial: return std::make_unique<CMMI_DialItem>(font);
    case ItemType::Ellipse: return std::make_unique<CMMI_EllipseItem>();
    case ItemType::TextEnum: return std::make_unique<CMMI_TextEnumItem>(font);
    case ItemType::RegisterBit: return std::make_unique<CMMI_RegisterBitItem>(font);
    case ItemType::HotText: return std::make_unique<CMMI_HotTxtItem>(font);
    // An unlisted code still yields an item, so the caller gets no null pointer from here. The
    // code is written into the bare item and stays readable: Create(99, font) returns a plain
    // CMMI_Item whose type is 99.
    default: {
        auto item = std::make_unique<CMMI_Item>();
        item->type = type;
        return item;
    }
    }
}

} // namespace ItemFactory
