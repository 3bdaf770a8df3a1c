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
    // A register write of the whole word of the last reply with the bit set
    // (value non-zero) or cleared; a write before the first good reply writes
    // the other bits as 0.
    void BuildWriteRequest(CModbusMsg& request, float value) const override;
};
