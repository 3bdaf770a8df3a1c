#pragma once

#include <cstdint>

// An item's bounding rectangle as stored: left, top, right, bottom in form
// pixels, right and bottom being the far edges (not one past them as QRect's
// width would suggest). Kept as the stored numbers; widths are taken in 64
// bits so that no stored value can overflow them.
struct ItemRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int64_t Width() const { return int64_t{right} - left; }
    int64_t Height() const { return int64_t{bottom} - top; }

    friend bool operator==(const ItemRect&, const ItemRect&) = default;
};
