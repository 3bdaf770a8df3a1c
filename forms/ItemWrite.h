#pragma once

#include "forms/ItemValue.h"
#include "tarquel/tarquel.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <cstdint>
#include <optional>

class CModbusMsg;

// The arithmetic of writes from form items: the limits the value dialog
// holds the user to, and the data words a value becomes, for each value
// format. Every format writes back exactly what its reading decodes.
namespace ItemWrite {

struct Limits
{
    float low = 0.0f;
    float high = 0.0f;
};

// Limits of the value dialog of a register-family item; none for a format
// that builds no write (above 12 or negative).
std::optional<Limits> RegisterLimits(const ItemValue::Scaling& scaling);
// Limits of the on/off value of a coil or a register bit.
inline constexpr Limits kOnOffLimits{0.0f, 1.0f};

struct Words
{
    uint8_t function = TQ_FN_WRITE_SINGLE_REGISTER;
    uint16_t quantity = 1;
    std::array<uint16_t, 4> data{};
};

// What x becomes under the format; none for a format that builds no write.
std::optional<Words> RegisterWords(const ItemValue::Scaling& scaling, float x);

// The on/off value of a coil write: the entry truncated (0.5 gives 0), non-zero
// taken as 1.
int OnOff(float value);

// x truncated towards zero into 64 bits; NaN gives 0, beyond the range the
// nearest end. A plain conversion of such floats is undefined.
int64_t Truncate(float x);

// The answer of the value dialog to an entry that parsed as value: empty
// when it lies within the limits, else the message that keeps it open.
QString CheckEntry(double value, const Limits& limits);

// The entry preset in the value dialog: the shortest text that reads back as
// the same single-precision number.
QString ShortestText(float value);

// A new write record for an item's request: its connection name, slave
// address and start address; the function, quantity and words given.
// Kind 6, like the form's own polls, so the document routes its reply to the
// form (where it matches no item: the next poll shows the slave's value).
std::unique_ptr<CModbusMsg> NewWrite(const CModbusMsg& itemRequest, const Words& words);
} // namespace ItemWrite
