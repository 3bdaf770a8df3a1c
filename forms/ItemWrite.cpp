#include "forms/ItemWrite.h"

#include "link/CModbusMsg.h"
#include "scan/RequestKind.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace ItemWrite {

namespace {

constexpr float kLongLimit = 2147483648.0f;

uint16_t Low16(int64_t v)
{
    return static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFF);
}

int32_t Truncate32(float x)
{
    return static_cast<int32_t>(std::clamp<int64_t>(Truncate(x), INT32_MIN, INT32_MAX));
}

// Scaled 0-4095 and 0-9999: the table's tests for a range the right way
// round; a range stored upside down maps through the fraction, so that the
// reading of the written word gives the value back all the same.
uint16_t FixedScale(const ItemValue::Scaling& s, float x, float top)
{
    if (s.scaledHigh >= s.scaledLow) {
        if (x > s.scaledHigh)
            return static_cast<uint16_t>(top);
        if (x < s.scaledLow)
            return 0;
    }
    const float fraction = (x - s.scaledLow) / (s.scaledHigh - s.scaledLow);
    if (std::isnan(fraction) || fraction < 0.0f)
        return 0; // an empty range reads every word as its one value
    if (fraction > 1.0f)
        return static_cast<uint16_t>(top);
    return Low16(Truncate(fraction * top));
}

uint16_t UserScale(const ItemValue::Scaling& s, float x)
{
    if (s.scaledHigh >= s.scaledLow) {
        if (x >= s.scaledHigh)
            return Low16(s.rawHigh);
        if (x <= s.scaledLow)
            return Low16(s.rawLow);
    }
    const float fraction = (x - s.scaledLow) / (s.scaledHigh - s.scaledLow);
    if (std::isnan(fraction) || fraction <= 0.0f)
        return Low16(s.rawLow);
    if (fraction >= 1.0f)
        return Low16(s.rawHigh);
    const float raw =
        fraction * (static_cast<float>(s.rawHigh) - static_cast<float>(s.rawLow)) + static_cast<float>(s.rawLow);
    return Low16(Truncate(raw));
}

Words Pair(uint16_t first, uint16_t second)
{
    Words w;
    w.function = TQ_FN_WRITE_MULTIPLE_REGISTERS;
    w.quantity = 2;
    w.data = {first, second, 0, 0};
    return w;
}

Words Quad(uint64_t bits, bool mostSignificantFirst)
{
    Words w;
    w.function = TQ_FN_WRITE_MULTIPLE_REGISTERS;
    w.quantity = 4;
    for (int i = 0; i < 4; ++i) {
        const int shift = 16 * (mostSignificantFirst ? 3 - i : i);
        w.data[size_t(i)] = static_cast<uint16_t>(bits >> shift);
    }
    return w;
}

} // namespace

int64_t Truncate(float x)
{
    if (std::isnan(x))
        return 0;
    constexpr float kTop = 9223372036854775807.0f; // 2^63, rounded up
    if (x >= kTop)
        return std::numeric_limits<int64_t>::max();
    if (x <= -kTop)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}

std::optional<Limits> RegisterLimits(const ItemValue::Scaling& s)
{
    switch (s.format) {
    case 2:
    case 3:
    case 9:
    case 10:
        // A range stored upside down would otherwise refuse every entry.
        return Limits{std::min(s.scaledLow, s.scaledHigh), std::max(s.scaledLow, s.scaledHigh)};
    case 4:
    case 5:
    case 6:
    case 7:
    case 11:
    case 12: return Limits{-kLongLimit, kLongLimit};
    case 8: return Limits{-32768.0f, 32767.0f};
    case 0:
    case 1: return Limits{0.0f, 65535.0f};
    default: return std::nullopt;
    }
}

std::optional<Words> RegisterWords(const ItemValue::Scaling& s, float x)
{
    Words w;
    switch (s.format) {
    case 0:
    case 1:
    case 8: w.data[0] = Low16(Truncate(x)); return w;
    case 2: w.data[0] = FixedScale(s, x, 4095.0f); return w;
    case 3: w.data[0] = FixedScale(s, x, 9999.0f); return w;
    case 9:
    case 10: w.data[0] = UserScale(s, x); return w;
    case 4: {
        const uint32_t bits = std::bit_cast<uint32_t>(x);
        return Pair(static_cast<uint16_t>(bits), static_cast<uint16_t>(bits >> 16));
    }
    case 5: {
        const uint32_t bits = std::bit_cast<uint32_t>(x);
        return Pair(static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits));
    }
    case 6: return Quad(std::bit_cast<uint64_t>(static_cast<double>(x)), false);
    case 7: return Quad(std::bit_cast<uint64_t>(static_cast<double>(x)), true);
    case 11: {
        const auto bits = static_cast<uint32_t>(Truncate32(x));
        return Pair(static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits));
    }
    case 12: {
        const auto bits = static_cast<uint32_t>(Truncate32(x));
        return Pair(static_cast<uint16_t>(bits), static_cast<uint16_t>(bits >> 16));
    }
    default: return std::nullopt;
    }
}

int OnOff(float value)
{
    return Truncate(value) != 0 ? 1 : 0;
}

QString CheckEntry(double value, const Limits& limits)
{
    if (value >= double(limits.low) && value <= double(limits.high))
        return {};
    return QString::asprintf("Please enter a value between %3.2f and %3.2f", double(limits.low), double(limits.high));
}

QString ShortestText(float value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return QString::number(double(value), 'g', 9);
    return QString::fromLatin1(buffer, int(end - buffer));
}

std::unique_ptr<CModbusMsg> NewWrite(const CModbusMsg& item, const Words& words)
{
    auto write = std::make_unique<CModbusMsg>();
    write->kind = RequestKind::FormItem;
    write->connectionName = item.connectionName;
    write->node = item.node;
    write->function = words.function;
    write->address = item.address;
    write->quantity = words.quantity;
    std::copy(words.data.begin(), words.data.end(), write->data.begin());
    return write;
}

} // namespace ItemWrite
