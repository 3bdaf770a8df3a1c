/*
 * Decides whether a point selects an item, either by its whole area or by its outline.
 */
#include "forms/HitBand.h"

#include <algorithm>

namespace HitBand {

bool Inside(const Edges64& rect, const Point64& p)
{
    return rect.left <= p.x && p.x <= rect.right && rect.top <= p.y && p.y <= rect.bottom;
}

bool OnBorder(const Edges64& rect, const Point64& p, int64_t lineWidth)
{
    const int64_t b = std::max(lineWidth, kMinBand);
    if (p.x < rect.left - b || p.x > rect.right + b || p.y < rect.top - b || p.y > rect.bottom + b)
        return false;
    // With a 100 by 100 rectangle at the origin and b = 3, the point (50, 2) hits and (50, 50)
    // misses. Points in the side bands skip this test and hit at any height.
    if (rect.Width() > 2 * b && rect.Height() > 2 * b && p.x >= rect.left + b && p.x <= rect.right - b)
        return p.y < rect.top + b || p.y > rect.bottom - b;
    return true;
}

} // namespace HitBand
