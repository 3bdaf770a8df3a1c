#pragma once

#include <QDateTime>

#include <cstdint>
#include <ctime>
#include <vector>

class CModbusMsg;

// What a running text capture keeps between records: when the last record
// was written, and the running averages of the replies since then with their
// count. The capture's settings (on, path, mode, interval) are stored with
// the document (CaptureSettings); this is not.
class CaptureState
{
public:
    static constexpr int kWords = 2000;

    CaptureState();

    // A capture starts: no samples, every average 0.
    void Clear();
    // A record is due at now: every scan records, otherwise once the
    // interval (seconds) since the last record has run out.
    bool Due(std::time_t now, bool everyScan, int64_t intervalSeconds) const;
    // A reply between records counts towards the averages.
    void Fold(const CModbusMsg& reply, int displayFormat, bool wide32);
    // A record was written at now: the averages start again.
    void Recorded(std::time_t now);

    const std::vector<float>& Averages() const { return averages_; }
    int32_t Samples() const { return samples_; }
    const QDateTime& LastRecord() const { return lastRecord_; }
    // Where the next interval counts from (a restored capture, tests).
    void SetLastRecord(const QDateTime& when) { lastRecord_ = when; }

private:
    std::vector<float> averages_;
    int32_t samples_ = 0;
    QDateTime lastRecord_;
};
