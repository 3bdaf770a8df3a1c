#pragma once

#include "forms/CMMI_Item.h"

// Rectangle outline and fill (type 4); the base of the ellipse.
class CMMI_RectItem : public CMMI_Item
{
public:
    CMMI_RectItem();

    int32_t lineWidth = 1;
    int32_t transparent = 1; // 1: not filled
    ColorRef lineColor{0x000000};
    ColorRef fillColor{0xFFFFFF};
    int32_t ellipse = 0; // not stored: implied by the type code

    void SerializeItem(Archive& archive, int version) override;

    // Drawing (bodies with the drawing code).
    void Draw(QPainter& painter, ColorRef background) override;
    void Print(QPainter& painter, int scale) override;
    bool HitTest(const QPoint& point) const override;
};
