/*
 * Turns what a user typed, or a format code, into values an item can hold. Nothing is rejected:
 * entries out of range are masked, clamped or replaced by a default. The functions share no state
 * and need no order of calls, but they do share the format numbering, so a new code has to be
 * added to each function that switches on it or lists it.
 */
#include "forms/PropertyRules.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace PropertyRules {

uint16_t QuantityForFormat(int32_t format)
{
    switch (format) {
    case 6:
    case 7: return 4;
    case 4:
    case 5:
    case 11:
    case 12: return 2;
    default: return 1;
    }
}

int32_t DecimalsFromEntry(int32_t entered)
{
    return entered >= 0 && entered <= 8 ? entered : 2;
}

uint8_t SlaveFromEntry(int32_t entered)
{
    // The cast to unsigned comes first so that negative entries wrap predictably: 258 becomes 2
    // and -1 becomes 255.
    return static_cast<uint8_t>(static_cast<uint32_t>(entered) & 0xFFu);
}

uint16_t AddressFromEntry(int32_t entered)
{
    return static_cast<uint16_t>(static_cast<uint32_t>(entered) & 0xFFFFu);
}

Scaling ScalingFor(int32_t format)
{
    switch (format) {
    case 2:
    case 3: return Scaling::ScaledOnly;
    case 9: return Scaling::RawUnsigned;
    case 10: return Scaling::RawSigned;
    default: return Scaling::None;
    }
}

QStringList FormatTexts(bool registerValueDialog)
{
    QStringList texts{
        "Unsigned Integer",         "Hexadecimal",  "Scaled 0-4095",    "Scaled 0-9999",  "Floating Point",
        "Floating Point (swapped)", "Double",       "Double (swapped)", "Signed Integer", "User Scaled (Unsigned)",
        "User Scaled (Signed)",     "Long Integer", "Long (swapped)"};
    if (registerValueDialog) {
        texts[11] = "Long (Swapped)";
        texts[12] = "Long Integer";
    }
    return texts;
}

int32_t TimeSpanMin(bool inSeconds)
{
    return inSeconds ? 10 : 1;
}

int32_t TimeSpanMax(bool inSeconds)
{
    return inSeconds ? 86400 : 1440;
}

int32_t PresetNeedleLength(int32_t needleLength, const ItemRect& rect)
{
    if (needleLength != 0)
        return needleLength;
    // Integer division: a 101 x 60 item gives 30. A negative side ends up as 0 in the clamp.
    const int64_t side = std::min(rect.Width(), rect.Height()) / 2;
    return static_cast<int32_t>(std::clamp<int64_t>(side, 0, std::numeric_limits<int32_t>::max()));
}

int32_t WriteLength(int32_t entered)
{
    return std::clamp(entered, 1, kMaxWriteLength);
}

void SetSize(ItemRect& rect, int32_t width, int32_t height)
{
    // The sum is taken in 64 bits, because a left edge near INT32_MAX plus a width would overflow
    // 32. The left and top edges stay put; only the far ones move.
    rect.right = ItemLimits::Coordinate(
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{rect.left} + std::max(width, 0), INT32_MIN, INT32_MAX)));
    rect.bottom = ItemLimits::Coordinate(
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{rect.top} + std::max(height, 0), INT32_MIN, INT32_MAX)));
}

} // namespace PropertyRules
