#pragma once

#include <QDockWidget>

class CLinkHub;
class CommLogModel;
class QListView;
class QToolButton;

// The "Communication Log" dock: every frame of every connection as a line
// (time in ms, Tx/Rx, connection, bytes in hex), newest at the bottom. Pause
// keeps the list as it is, Clear empties it, Copy puts the selected lines on
// the clipboard. It costs nothing while no frame comes: it wakes only when
// the link logs frames, and then at most ten times a second.
class CCommLog : public QDockWidget
{
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 100;

    explicit CCommLog(CLinkHub& hub, QWidget* parent = nullptr);

    CommLogModel* Model() const { return model; }
    QListView* List() const { return list; }
    bool IsPaused() const;
    void SetPaused(bool paused);
    void Clear();
    // The selected lines to the clipboard.
    void CopySelection();
    // Takes what the link logged since the last time (unless paused).
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnFramesLogged();

    CLinkHub& hub;
    CommLogModel* model = nullptr;
    QListView* list = nullptr;
    QToolButton* pauseButton = nullptr;
    bool refreshQueued = false;
};
