/*
 * Clamps single item values into the bounds of ItemLimits.h, returning the result except for the
 * font, which is changed in place.
 */
#include "forms/ItemLimits.h"

#include "common/LogFont.h"

#include <algorithm>

namespace ItemLimits {

int32_t Coordinate(int32_t value)
{
    return std::clamp(value, -kMaxCoordinate, kMaxCoordinate);
}

ItemRect Rect(const ItemRect& rect)
{
    // Each edge is clamped on its own, so a reversed rectangle is not put in order.
    return {Coordinate(rect.left), Coordinate(rect.top), Coordinate(rect.right), Coordinate(rect.bottom)};
}

int32_t PenWidth(int32_t value)
{
    return std::clamp(value, 0, kMaxPenWidth);
}

int32_t Decimals(int32_t value)
{
    return std::clamp(value, kMinDecimals, kMaxDecimals);
}

int32_t TrendPoints(int32_t value)
{
    return std::clamp(value, kMinTrendPoints, kMaxTrendPoints);
}

void Font(LogFont& font)
{
    // The sign survives the clamp: a height of -5000 becomes -1000.
    font.lfHeight = std::clamp(font.lfHeight, -kMaxFontSize, kMaxFontSize);
    font.lfWidth = std::clamp(font.lfWidth, -kMaxFontSize, kMaxFontSize);
}

} // namespace ItemLimits
