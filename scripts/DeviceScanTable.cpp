/*
 * Turns device scan results into text: the cells of a table, a CSV document and a progress line.
 * Row fills the columns that Header names, in the same order, and Csv writes both through one
 * quoting step, so a column changed in one function must change in the other too. Nothing is kept
 * between calls.
 */
#include "scripts/DeviceScanTable.h"

QStringList DeviceScanTable::Header()
{
    return {QStringLiteral("Address"), QStringLiteral("Answer"), QStringLiteral("Exception"),
            QStringLiteral("Time (ms)"), QStringLiteral("Identification")};
}

QStringList DeviceScanTable::Row(const DeviceScan::Result& r)
{
    const bool exception = r.outcome == DeviceScan::Outcome::Exception;
    QString answer;
    switch (r.outcome) {
    case DeviceScan::Outcome::Answered: answer = QStringLiteral("answered"); break;
    case DeviceScan::Outcome::Exception: answer = QStringLiteral("exception"); break;
    case DeviceScan::Outcome::Silent: answer = QStringLiteral("no answer"); break;
    case DeviceScan::Outcome::Garbled: answer = QStringLiteral("bad reply"); break;
    }
    // The detail text lands in one of two columns: behind a two-digit code for an exception, so
    // code 2 starts with "02: ", or under Identification for an answered or garbled reply.
    return {QString::number(r.slave), answer,
            exception ? QStringLiteral("%1: %2").arg(r.exception, 2, 10, QLatin1Char('0')).arg(r.detail) : QString(),
            r.Present() ? QString::number(r.ms, 'f', 1) : QString(),
            r.outcome == DeviceScan::Outcome::Answered || r.outcome == DeviceScan::Outcome::Garbled ? r.detail
                                                                                                    : QString()};
}

QString DeviceScanTable::Csv(const std::vector<DeviceScan::Result>& results)
{
    auto line = [](const QStringList& fields) {
        QStringList quoted;
        for (QString f : fields) {
            if (f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) || f.contains(QLatin1Char('\n')) ||
                f.contains(QLatin1Char('\r'))) {
                // Inner quotes are doubled before the outer pair is added; the other order would
                // double the enclosing quotes as well.
                f.replace(QLatin1String("\""), QLatin1String("\"\""));
                f = QLatin1Char('"') + f + QLatin1Char('"');
            }
            quoted << f;
        }
        return quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    };
    QString text = line(Header());
    for (const DeviceScan::Result& r : results)
        text += line(Row(r));
    return text;
}

QString DeviceScanTable::Progress(int done, int total, int found, qint64 elapsedMs)
{
    QString text = QStringLiteral("%1 of %2 addresses, %3 found").arg(done).arg(total).arg(found);
    // With done at 0 the division below would fail, and with done equal to total no time is left
    // to show.
    if (done > 0 && done < total) {
        // 10 of 247 addresses in 5000 ms leave 5000 * 237 / 10 = 118500 ms, which the next line
        // rounds up to 119 s.
        const qint64 left = elapsedMs * (total - done) / done;
        text += QStringLiteral(", about %1 s left").arg((left + 999) / 1000);
    }
    return text;
}
