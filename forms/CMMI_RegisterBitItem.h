#pragma once

#include "forms/CMMI_DiscreteItem.h"

// One bit of a register (type 11), shown like a discrete value.
class CMMI_RegisterBitItem : public CMMI_DiscreteItem
{
public:
    explicit CMMI_RegisterBitItem(const LogFont& defaultFont);

    uint16_t bitIndex = 0; // 0 = least significant

    void SerializeItem(Archive& archive, int version) override;
    // Bit bitIndex of the first data word; a stored index past the word's 16
    // bits names no bit and reads as 0.
    int GetState() const override;
};
