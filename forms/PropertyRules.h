#pragma once

#include "forms/ItemLimits.h"
#include "forms/ItemRect.h"

#include <QStringList>

#include <cstdint>

// The rules the item property dialogs apply to what the user entered, apart
// from any widget so that they can be checked on their own.
namespace PropertyRules {
// Registers a value of this format occupies: 4 for the doubles (6, 7), 2 for
// the 32-bit formats (4, 5, 11, 12), 1 for every other.
uint16_t QuantityForFormat(int32_t format);
// "No. Decimal Places:" keeps 0 to 8; anything else becomes 2.
int32_t DecimalsFromEntry(int32_t entered);
// Slave and point addresses have no range check: the low 8 and 16 bits stay.
uint8_t SlaveFromEntry(int32_t entered);
uint16_t AddressFromEntry(int32_t entered);

// Which "Scaling Limits" dialog "Range" opens for a format.
enum class Scaling
{
    None,        // "Range" disabled
    ScaledOnly,  // formats 2 and 3 (resource 149)
    RawUnsigned, // format 9 (resource 160)
    RawSigned,   // format 10 (resource 161)
};
Scaling ScalingFor(int32_t format);
inline bool RangeEnabled(int32_t format)
{
    return ScalingFor(format) != Scaling::None;
}

// The 13 texts of the "Display Format" lists, position = format code. The
// register value dialog shows the two long formats in the opposite order, so
// there "Long Integer" is code 12.
QStringList FormatTexts(bool registerValueDialog);

// Trend chart: the time span is 1 to 1440 minutes or 10 to 86400 seconds, at
// most a day either way; 1 to 200 points (0 would make the sample period a
// division by zero).
int32_t TimeSpanMin(bool inSeconds);
int32_t TimeSpanMax(bool inSeconds);
inline constexpr int32_t kMinPoints = 1;
inline constexpr int32_t kMaxPoints = 200;

// Dial: angles lie in 0 to 360 degrees; a needle length of 0 becomes half the
// smaller side of the item.
inline constexpr double kMinAngle = 0.0;
inline constexpr double kMaxAngle = 360.0;
int32_t PresetNeedleLength(int32_t needleLength, const ItemRect& rect);

// Register bit: bits 0 to 15 of the word (a higher index never shows a set
// bit and never changes one when written).
inline constexpr int32_t kMaxBitIndex = 15;

// Hot text: the prepared write is 1 to 128 points long (0 becomes 1).
inline constexpr int32_t kMaxWriteLength = 128;
int32_t WriteLength(int32_t entered);

// Line, border and needle widths: beyond 100 pixels a pen only hides the
// form (and a huge one makes drawing crawl).
inline constexpr int32_t kMaxLineWidth = 100;

// Display texts and bitmap paths fit the dialogs' edits.
inline constexpr int kMaxSimpleText = 79;
inline constexpr int kMaxStateText = 99;

// Widths, heights, needle lengths and pivots stay within the coordinates a
// form file is loaded with.
inline constexpr int32_t kMaxSide = ItemLimits::kMaxCoordinate;

// A width or height typed for an item: negative sizes are taken as 0 and the
// far edge never leaves the coordinates a form file is loaded with.
void SetSize(ItemRect& rect, int32_t width, int32_t height);
} // namespace PropertyRules
