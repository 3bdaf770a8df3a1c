/*
 * Formats captured replies as text lines and keeps the running averages that can stand in for the
 * cell values. Append writes the time, the range label, then averages, cells or an error text, and
 * adds to the buffer without clearing it. Fold updates the averages between records; the caller
 * owns them and the sample count.
 */
#include "scan/CaptureRecord.h"

#include "link/CModbusMsg.h"
#include "link/ResultText.h"
#include "scan/ValueFormat.h"

#include <algorithm>
#include <cstdio>

namespace {
// Room for one cell text (kMaxCellChars) or one " %5.3f" of any float.
constexpr int kValueBuffer = 64;

int Quantity(const CModbusMsg& reply)
{
    // Keeps the loops within the averages: a quantity of 2500 counts as 2000, a negative one as 0.
    return std::clamp<int>(reply.quantity, 0, CaptureRecord::kAverages);
}
} // namespace

void CaptureRecord::AppendTimeStamp(QByteArray& out, std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S ", &local);
    // strftime returns the length without the closing zero, 20 for a four-digit year.
    out.append(text, static_cast<qsizetype>(length));
}

void CaptureRecord::Append(QByteArray& out, std::time_t when, const CModbusMsg& reply, int displayFormat,
                           bool wide32Connection, int32_t mode, const std::vector<float>& averages)
{
    AppendTimeStamp(out, when);
    out.append(RangeLabel(reply).toLatin1());
    const int n = Quantity(reply);
    char text[kValueBuffer];
    // Checked before the result, so a failed reply still gets a line of averages rather than the
    // error text.
    if (mode == RunningAverage) {
        for (int i = 0; i < n && i < static_cast<int>(averages.size()); ++i) {
            const int length =
                std::snprintf(text, sizeof text, " %5.3f", static_cast<double>(averages[static_cast<size_t>(i)]));
            // Only a float beyond the buffer (about 1e60) could cut it; floats end at 3.4e38.
            out.append(text, std::clamp(length, 0, kValueBuffer - 1));
        }
    } else if (reply.result == 0) {
        for (int i = 0; i < n; ++i) {
            const int length = FormatCellChars(text, reply, i, displayFormat, wide32Connection);
            // Only the brackets around a value go: a text cell may hold '<' or '>' itself.
            const bool bracketed = length >= 3 && text[1] == '<' && text[length - 1] == '>';
            // For " <00001>" the length is 8, positions 1 and 7 are skipped, and " 00001" is
            // written.
            for (int k = 0; k < length; ++k)
                if (!bracketed || (k != 1 && k != length - 1))
                    out.append(text[k]);
        }
    } else {
        out.append(ResultText(reply.result).toLatin1());
    }
    out.append("\r\n", 2);
}

void CaptureRecord::Fold(std::vector<float>& averages, int32_t& samples, const CModbusMsg& reply, int displayFormat,
                         bool wide32Connection)
{
    const float before = static_cast<float>(samples);
    const float after = static_cast<float>(samples) + 1.0f;
    const int count = std::min<int>(kAverages, static_cast<int>(averages.size()));
    for (int i = 0; i < count; ++i) {
        float& a = averages[static_cast<size_t>(i)];
        // With 2 samples, an average of 10 and a new value of 16, this gives (2 * 10 + 16) / 3 =
        // 12.
        a = (before * a + DecodeValue(reply, i, displayFormat, wide32Connection)) / after;
    }
    // Raised once after the loop, so every entry is weighted with the same count.
    ++samples;
}
