#pragma once

#include "forms/DrawSpace.h"

#include <cstdint>

// Which points select an item.
namespace HitBand {

// The band of rectangles, ellipses and bitmaps is at least this wide.
inline constexpr int64_t kMinBand = 3;

// Inside the rectangle, edges included.
bool Inside(const Edges64& rect, const Point64& p);

// Within band b = max(lineWidth, kMinBand) of the outline: points more than b
// outside miss; a rectangle wider and taller than 2b is hit only near its
// edges; a smaller one anywhere within b of it.
bool OnBorder(const Edges64& rect, const Point64& p, int64_t lineWidth);

} // namespace HitBand
