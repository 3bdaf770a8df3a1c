/*
 * Keeps a time-ordered copy of link frames and serves it to Qt list views as text. Pull copies
 * frames from the store into lines_ by their running number; next_ remembers where the following
 * pull starts, and Clear moves it to the store's end. Every change to lines_ sits between the
 * matching begin and end calls, so attached views stay in step with rowCount and data.
 */
#include "link/CommLogModel.h"

#include "link/FrameStore.h"

#include <QDateTime>
#include <QFont>

#include <algorithm>
#include <climits>

CommLogModel::CommLogModel(QObject* parent) : QAbstractListModel(parent) {}

QString CommLogModel::LineText(const LinkFrame& frame)
{
    const QString time = QDateTime::fromMSecsSinceEpoch(frame.timeUs / 1000).toString(QStringLiteral("HH:mm:ss.zzz"));
    const QString name = frame.link ? QString::fromLatin1(frame.link->connection) : QString();
    return time + (frame.direction == 0 ? QStringLiteral("  Tx  ") : QStringLiteral("  Rx  ")) + name +
           QStringLiteral("  ") + QString::fromLatin1(frame.bytes.toHex(' ').toUpper());
}

int CommLogModel::Pull(const FrameStore& store)
{
    // Frames the store has already dropped are skipped: with next_ 40 and FirstNumber 100, the
    // pull starts at 100.
    const uint64_t from = std::max(next_, store.FirstNumber());
    const uint64_t to = store.Total();
    next_ = to;
    if (from >= to)
        return 0;
    // More than the log holds: only the newest ones.
    const uint64_t first = to - from > kMaxLines ? to - kMaxLines : from;
    const int count = static_cast<int>(to - first);
    // Exchanges are logged when they end, each stamped with its own times:
    // one that waited for a time-out comes after the others' later frames.
    // The lines stay in time order (frames of equal time in arrival order).
    uint64_t n = first;
    // Mostly they come in order: those go to the end in one step.
    uint64_t inOrder = first;
    // INT64_MIN lets an empty log accept any first frame. Equal times stay in the run, since only
    // a strictly smaller time ends it.
    for (int64_t last = lines_.empty() ? INT64_MIN : lines_.back().timeUs; inOrder < to; ++inOrder) {
        const int64_t t = store.ByNumber(inOrder)->timeUs;
        if (t < last)
            break;
        last = t;
    }
    if (inOrder > first) {
        const int row = static_cast<int>(lines_.size());
        // Qt wants the last row inclusive: 5 lines and 3 new frames announce rows 5 to 7.
        beginInsertRows(QModelIndex(), row, row + static_cast<int>(inOrder - first) - 1);
        for (; n < inOrder; ++n)
            lines_.push_back(*store.ByNumber(n));
        endInsertRows();
    }
    for (; n < to; ++n) {
        const LinkFrame& frame = *store.ByNumber(n);
        // upper_bound puts a frame behind lines of equal time and relies on lines_ already being
        // sorted.
        const auto at = std::upper_bound(lines_.begin(), lines_.end(), frame.timeUs,
                                         [](int64_t t, const LinkFrame& line) { return t < line.timeUs; });
        const int row = static_cast<int>(at - lines_.begin());
        beginInsertRows(QModelIndex(), row, row);
        lines_.insert(at, frame);
        endInsertRows();
    }
    // Trimmed after the sorting in, so the oldest by time go: 9990 lines plus 30 frames drop 20.
    // The returned count still says 30.
    if (lines_.size() > kMaxLines) {
        const int overflow = static_cast<int>(lines_.size() - kMaxLines);
        beginRemoveRows(QModelIndex(), 0, overflow - 1);
        lines_.erase(lines_.begin(), lines_.begin() + overflow);
        endRemoveRows();
    }
    return count;
}

void CommLogModel::Clear(const FrameStore& store)
{
    beginResetModel();
    lines_.clear();
    endResetModel();
    next_ = store.Total();
}

QString CommLogModel::Text(QList<int> rows) const
{
    // A row listed twice gives its text twice; rows outside the log are skipped.
    std::sort(rows.begin(), rows.end());
    QStringList texts;
    for (int r : rows)
        if (r >= 0 && r < static_cast<int>(lines_.size()))
            texts << LineText(lines_[static_cast<size_t>(r)]);
    return texts.join(QLatin1Char('\n'));
}

int CommLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant CommLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(lines_.size()))
        return {};
    const LinkFrame& f = lines_[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return LineText(f);
    if (role == Qt::UserRole)
        return int(f.direction);
    return {};
}
