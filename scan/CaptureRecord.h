#pragma once

#include <QByteArray>

#include <cstdint>
#include <ctime>
#include <vector>

class CModbusMsg;

// One line of a text capture file and the running averages behind it.
//
//   "2024-03-05 14:07:09 40001:  00001 00004 ...\r\n"
//
// time stamp (local time, then a blank), the range's reference ("%d%4d" of
// prefix digit and stored start address, zero-filled, then ": "), the values,
// CR LF. The values are the cells as the window shows them without their angle
// brackets, the result text instead when the poll failed, or " %5.3f" of each
// running average. Built into a byte buffer: it runs for every reply of every
// capturing window.
class CaptureRecord
{
public:
    enum Mode : int32_t
    {
        EachScan = 0,
        SelectedScans = 1,
        RunningAverage = 2,
    };
    static constexpr int kAverages = 2000;

    // Appends the whole line for a reply. averages has kAverages entries (read
    // in RunningAverage mode only).
    static void Append(QByteArray& out, std::time_t when, const CModbusMsg& reply, int displayFormat,
                       bool wide32Connection, int32_t mode, const std::vector<float>& averages);

    // "%Y-%m-%d %H:%M:%S " of a local time.
    static void AppendTimeStamp(QByteArray& out, std::time_t when);

    // Folds one reply into the averages in single precision:
    // a[i] = (samples * a[i] + value i) / (samples + 1) for every i; then samples + 1.
    static void Fold(std::vector<float>& averages, int32_t& samples, const CModbusMsg& reply, int displayFormat,
                     bool wide32Connection);
};
