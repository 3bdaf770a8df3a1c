#pragma once

#include "forms/ItemRect.h"

#include <cstdint>

struct LogFont;

// Bounds on stored item values that the property dialogs never exceed but a
// file can hold. Loading brings every field inside them, so that the drawing
// and polling arithmetic (products with a print scale, sums of rectangle
// edges and offsets, loops by a count) can neither overflow nor run away.
namespace ItemLimits {
// Far beyond any screen or page, small enough for int arithmetic with scales.
inline constexpr int32_t kMaxCoordinate = 1 << 20;
inline constexpr int32_t kMaxPenWidth = 1000;
inline constexpr int32_t kMaxFontSize = 1000;
// Decimals beyond these print the same text as the bounds themselves (the
// value has been divided down to zero, sign kept); negative ones divide
// nothing and print like -1.
inline constexpr int32_t kMinDecimals = -1;
inline constexpr int32_t kMaxDecimals = 12;
// A trend keeps 1 to 200 samples per pen (200 is the dialog's own limit).
inline constexpr int32_t kMinTrendPoints = 1;
inline constexpr int32_t kMaxTrendPoints = 200;

int32_t Coordinate(int32_t value);
ItemRect Rect(const ItemRect& rect);
int32_t PenWidth(int32_t value);
int32_t Decimals(int32_t value);
int32_t TrendPoints(int32_t value);
// Height and width of the stored font, so that scaling it for print stays in
// range; the rest of the 60 bytes is kept as it is.
void Font(LogFont& font);
} // namespace ItemLimits
