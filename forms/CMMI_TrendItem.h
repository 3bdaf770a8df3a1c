#pragma once

#include "forms/CMMI_Item.h"
#include "forms/TrendPen.h"

#include <array>

// Trend chart of up to five register values over time (type 7). Each enabled
// pen polls its own point once per sample period; replies fill a window of
// at most maxPoints samples per pen.
class CMMI_TrendItem : public CMMI_Item
{
public:
    static constexpr int kPens = 5;

    CMMI_TrendItem();

    int32_t showBorder = 0;
    int32_t showGrid = 0;
    int32_t showScale = 0;
    ColorRef backColor{0x000000};
    ColorRef borderColor{0x000000};
    int32_t borderWidth = 1;
    int32_t timeSpan = 10;     // in seconds or minutes, see spanInSeconds
    int32_t maxPoints = 100;   // samples kept per pen
    int32_t spanInSeconds = 0; // 1: seconds; 0: minutes
    int32_t countdown = 0;     // ms to the next sample; never stored
    std::array<TrendPen, kPens> pens;

    void SerializeItem(Archive& archive, int version) override;

    // timeSpan x 1000 (seconds) or x 60000 (minutes), divided by maxPoints,
    // in ms. Taken in 64 bits and kept within 0 to INT32_MAX, so no stored
    // span can overflow it; maxPoints below 1 counts as 1.
    int32_t SamplePeriod() const;
    // One tick of the form's timer: true when the pens are due for a sample
    // (and the countdown has been reloaded with the period).
    bool Tick(int32_t scanRate);
    // A reply of kind 7 for pen `pen`: copied over its request, its value
    // (0.0 when the reply failed) appended as the newest sample, the oldest
    // dropped beyond maxPoints; the chart becomes dirty.
    void TakeSample(int pen, const CModbusMsg& reply);

    // Drawing (bodies with the drawing code).
    void Draw(QPainter& painter, ColorRef background) override;
    void Print(QPainter& painter, int scale) override;
};
