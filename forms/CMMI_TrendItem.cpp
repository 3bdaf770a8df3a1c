/*
 * Stores a trend chart, times its samples and collects them per pen. Tick counts the form's timer
 * down and reports when a sample is due; replies to the pens' requests come in through TakeSample,
 * which appends to that pen's window. The countdown is a copy of SamplePeriod's result, so it has
 * to be reloaded when the span or point count changes.
 */
#include "forms/CMMI_TrendItem.h"

#include "common/Archive.h"
#include "forms/ItemArchive.h"
#include "forms/ItemLimits.h"
#include "forms/ItemType.h"

#include <algorithm>
#include <limits>

namespace {
// Spans in seconds and the pens' raw ranges came with "1.07".
constexpr int kVersionWithSeconds = 4;
constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kMsPerMinute = 60000;
} // namespace

CMMI_TrendItem::CMMI_TrendItem()
{
    type = ItemType::Trend;
    countdown = SamplePeriod();
}

void CMMI_TrendItem::SerializeItem(Archive& archive, int version)
{
    using ItemArchive::Io;
    SerializeHead(archive);
    Io(archive, showBorder);
    Io(archive, borderWidth);
    Io(archive, showGrid);
    Io(archive, showScale);
    Io(archive, backColor);
    Io(archive, borderColor);
    Io(archive, timeSpan);
    Io(archive, maxPoints);
    const bool newer = archive.isStoring() || version >= kVersionWithSeconds;
    // A new item loaded from version 3 keeps spanInSeconds at 0 and so counts its span in minutes.
    if (newer)
        Io(archive, spanInSeconds);
    for (TrendPen& pen : pens) {
        Io(archive, pen.enabled);
        Io(archive, pen.request, version);
        Io(archive, pen.format);
        Io(archive, pen.scaledLow);
        Io(archive, pen.scaledHigh);
        Io(archive, pen.penColor);
        Io(archive, pen.penWidth);
        Io(archive, pen.chartLow);
        Io(archive, pen.chartHigh);
        if (newer) {
            Io(archive, pen.rawLow);
            Io(archive, pen.rawHigh);
        }
        if (archive.isLoading()) {
            pen.penWidth = ItemLimits::PenWidth(pen.penWidth);
            pen.samples.clear();
        }
    }
    if (archive.isLoading()) {
        borderWidth = ItemLimits::PenWidth(borderWidth);
        maxPoints = ItemLimits::TrendPoints(maxPoints);
        // Comes after maxPoints is bounded, because the period is divided by it.
        countdown = SamplePeriod();
    }
}

int32_t CMMI_TrendItem::SamplePeriod() const
{
    const int64_t unit = spanInSeconds == 1 ? kMsPerSecond : kMsPerMinute;
    const int64_t points = std::max<int32_t>(maxPoints, 1);
    // The division truncates: 1 second over 2000 points gives 0, and a sample is then due at each
    // tick of a positive scan rate.
    const int64_t period = int64_t{timeSpan} * unit / points;
    return static_cast<int32_t>(std::clamp<int64_t>(period, 0, std::numeric_limits<int32_t>::max()));
}

bool CMMI_TrendItem::Tick(int32_t scanRate)
{
    // In 64 bits: a stored scan rate or countdown can be anything.
    const int64_t left = int64_t{countdown} - scanRate;
    if (left > 0) {
        countdown = static_cast<int32_t>(std::min<int64_t>(left, std::numeric_limits<int32_t>::max()));
        return false;
    }
    // Overshoot is dropped: with a period of 250 and ticks of 100, countdown goes to 150, then 50,
    // and the third tick is due and reloads 250.
    countdown = SamplePeriod();
    return true;
}

void CMMI_TrendItem::TakeSample(int pen, const CModbusMsg& reply)
{
    if (pen < 0 || pen >= kPens)
        return;
    TrendPen& p = pens[static_cast<size_t>(pen)];
    p.request.CopyFrom(reply);
    p.samples.push_back(reply.result != 0 ? 0.0f : ItemValue::Scaled(reply, p.Scaling()));
    const size_t keep = static_cast<size_t>(std::max<int32_t>(maxPoints, 1));
    // A loop, since a lowered maxPoints can leave several to drop: with 100 samples held and a new
    // limit of 50, the next sample removes 51.
    while (p.samples.size() > keep)
        p.samples.pop_front();
    dirty = 1;
}
