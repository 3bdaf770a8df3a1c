#pragma once

#include <algorithm>
#include <climits>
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

    // The same rectangle with left <= right and top <= bottom.
    ItemRect Normalized() const
    {
        return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    }
    // Shifted by (dx, dy); an edge that would leave the 32-bit range stops
    // at its end (stored rectangles can lie anywhere).
    ItemRect Moved(int32_t dx, int32_t dy) const
    {
        return {Shift(left, dx), Shift(top, dy), Shift(right, dx), Shift(bottom, dy)};
    }
    static int32_t Shift(int32_t v, int32_t by)
    {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} + by, INT32_MIN, INT32_MAX));
    }

    friend bool operator==(const ItemRect&, const ItemRect&) = default;
};
