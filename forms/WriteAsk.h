#pragma once

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <vector>

// How an item asks the user for the value of a write: the two "Write Modbus
// Variable" dialogs behind one seam. The form view hands the dialogs' answer
// in; tests hand in answers of their own.
class IWriteAsk
{
public:
    virtual ~IWriteAsk() = default;
    // A number between low and high (inclusive), starting from initial; none
    // when cancelled.
    virtual std::optional<float> AskValue(float low, float high, float initial) = 0;
    // The position of the chosen text (the first one is preset); none when
    // cancelled or when there is nothing to choose.
    virtual std::optional<size_t> AskChoice(const std::vector<QByteArray>& texts) = 0;
};
