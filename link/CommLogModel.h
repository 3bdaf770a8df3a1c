#pragma once

#include "link/LinkFrame.h"

#include <QAbstractListModel>

#include <deque>

class FrameStore;

// The lines of the communication log: one per frame, taken from the link's
// frame store when the log asks (Pull), so that a paused log keeps what it
// shows while the store goes on. Lines are formatted only when a view asks
// for them, so a long log costs no more than the rows on the screen.
class CommLogModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr size_t kMaxLines = 10000;

    explicit CommLogModel(QObject* parent = nullptr);

    // "12:34:56.789  Tx  plc  01 03 00 00 00 0A C5 CD": local time to the
    // millisecond, Tx or Rx, the connection's name, the bytes in hex.
    static QString LineText(const LinkFrame& frame);

    // Takes the frames the store got since the last pull (those it still
    // holds); the oldest lines go beyond kMaxLines. Returns how many came.
    int Pull(const FrameStore& store);
    // Empties the log; frames already in the store are not shown again.
    void Clear(const FrameStore& store);
    // The texts of the given rows, in row order, one per line.
    QString Text(QList<int> rows) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::deque<LinkFrame> lines_;
    uint64_t next_ = 0; // number of the next store frame to take
};
