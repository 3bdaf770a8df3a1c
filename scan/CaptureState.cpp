/*
 * Holds the averages and the last record time of a capture; Fold collects replies until Due
 * reports a record, and Recorded then starts the next interval.
 */
#include "scan/CaptureState.h"

#include "scan/CaptureRecord.h"

#include <algorithm>

CaptureState::CaptureState() : averages_(kWords, 0.0f), lastRecord_(QDateTime::currentDateTime()) {}

void CaptureState::Clear()
{
    std::fill(averages_.begin(), averages_.end(), 0.0f);
    samples_ = 0;
}

bool CaptureState::Due(std::time_t now, bool everyScan, int64_t intervalSeconds) const
{
    // With the last record at second 100 and an interval of 10, second 109 is too early and 110 is
    // due.
    return everyScan || static_cast<int64_t>(now) - lastRecord_.toSecsSinceEpoch() >= intervalSeconds;
}

void CaptureState::Fold(const CModbusMsg& reply, int displayFormat, bool wide32)
{
    CaptureRecord::Fold(averages_, samples_, reply, displayFormat, wide32);
}

void CaptureState::Recorded(std::time_t now)
{
    lastRecord_ = QDateTime::fromSecsSinceEpoch(now);
    // Without a sample since the last clear they are all 0 already.
    if (samples_ != 0)
        std::fill(averages_.begin(), averages_.end(), 0.0f);
    samples_ = 0;
}
