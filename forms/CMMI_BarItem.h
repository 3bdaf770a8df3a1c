#pragma once

#include "forms/CMMI_RegisterItem.h"

// Bar graph of a register value (type 6). textColor is the bar, backColor
// the empty part.
class CMMI_BarItem : public CMMI_RegisterItem
{
public:
    explicit CMMI_BarItem(const LogFont& defaultFont);

    int32_t vertical = 1; // 1: grows upward; 0: rightward
    int32_t showBorder = 0;
    int32_t showScale = 0;
    float lowLimit = 0.0f;
    float highLimit = 0.0f;
    int32_t borderWidth = 0;
    ColorRef borderColor{0xFFFFFF};

    void SerializeItem(Archive& archive, int version) override;

    // Drawing (bodies with the drawing code).
    void Draw(QPainter& painter, ColorRef background) override;
    void Print(QPainter& painter, int scale) override;
};
