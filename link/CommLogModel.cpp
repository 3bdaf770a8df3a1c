/*
 * Keeps a bounded copy of the link's frames as list rows for a view. Pull appends what the
 * FrameStore gained since next_, drops the oldest rows to stay within kMaxLines, and announces
 * both changes to attached views; data and Text turn the held frames into text through LineText.
 * next_ is a frame number in the store, not a row, so removing lines does not affect which frame
 * is taken next.
 */
#include "link/CommLogModel.h"

#include "link/FrameStore.h"

#include <QDateTime>
#include <QFont>

#include <algorithm>

CommLogModel::CommLogModel(QObject* parent) : QAbstractListModel(parent) {}

QString CommLogModel::LineText(const LinkFrame& frame)
{
    // timeUs is in microseconds and Qt takes milliseconds, hence the division.
    const QString time = QDateTime::fromMSecsSinceEpoch(frame.timeUs / 1000).toString(QStringLiteral("HH:mm:ss.zzz"));
    const QString name = frame.link ? QString::fromLatin1(frame.link->connection) : QString();
    return time + (frame.direction == 0 ? QStringLiteral("  Tx  ") : QStringLiteral("  Rx  ")) + name +
           QStringLiteral("  ") + QString::fromLatin1(frame.bytes.toHex(' ').toUpper());
}

int CommLogModel::Pull(const FrameStore& store)
{
    // Frames the store has already dropped are passed over: with next_ 50 and first number 80,
    // taking starts at 80.
    const uint64_t from = std::max(next_, store.FirstNumber());
    const uint64_t to = store.Total();
    next_ = to;
    if (from >= to)
        return 0;
    // More than the log holds: only the newest ones.
    const uint64_t first = to - from > kMaxLines ? to - kMaxLines : from;
    const int count = static_cast<int>(to - first);
    // With 9990 lines held and 25 new ones, 15 go; signed arithmetic lets the sum fall below zero
    // while there is room.
    const int overflow = static_cast<int>(std::max<int64_t>(0, int64_t(lines_.size()) + count - int64_t(kMaxLines)));
    if (overflow > 0) {
        beginRemoveRows(QModelIndex(), 0, overflow - 1);
        lines_.erase(lines_.begin(), lines_.begin() + overflow);
        endRemoveRows();
    }
    // Taken after the removal, since the new rows start at the shortened end.
    const int row = static_cast<int>(lines_.size());
    beginInsertRows(QModelIndex(), row, row + count - 1);
    for (uint64_t n = first; n < to; ++n)
        lines_.push_back(*store.ByNumber(n));
    endInsertRows();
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
    // rows is this method's own copy, so sorting leaves the caller's list alone.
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
