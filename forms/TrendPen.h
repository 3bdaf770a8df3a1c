#pragma once

#include "common/ColorRef.h"
#include "forms/ItemValue.h"
#include "link/CModbusMsg.h"

#include <cstdint>
#include <deque>

// One of the five data sources of a trend chart.
struct TrendPen
{
    TrendPen();

    int32_t enabled = 0;
    CModbusMsg request; // poll template and last reply
    int32_t format = 0;
    float scaledLow = 0.0f;
    float scaledHigh = 100.0f;
    ColorRef penColor{0x0000FF};
    int32_t penWidth = 1;
    float chartLow = 0.0f;
    float chartHigh = 100.0f;
    int32_t rawLow = 0;
    int32_t rawHigh = 65535;
    std::deque<float> samples; // newest last; never stored

    ItemValue::Scaling Scaling() const { return {format, scaledLow, scaledHigh, rawLow, rawHigh}; }
};
