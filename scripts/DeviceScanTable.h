#pragma once

#include "scripts/DeviceScan.h"

#include <QString>
#include <vector>

// The results of a device scan as the dialog lists them and as they are
// copied and saved: one row per address asked, as CSV with a header line.
namespace DeviceScanTable {
QStringList Header();
QStringList Row(const DeviceScan::Result& result);
// RFC 4180 CSV: fields with a comma, quote or line break are quoted.
QString Csv(const std::vector<DeviceScan::Result>& results);
// The time left, from the time taken so far for done of total addresses.
QString Progress(int done, int total, int found, qint64 elapsedMs);
} // namespace DeviceScanTable
