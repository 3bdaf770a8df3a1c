#pragma once

#include "link/CModbusMsg.h"
#include "scan/ui/TrafficDisplay.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <QPointer>
#include <QString>

#include <vector>

class CKestrov64Doc;
class QColor;
class TextCapture;

// The lower pane of a scan window: runs the document's poll timer and shows
// the last reply as columns of "reference: value" cells under a status line,
// or the raw traffic as lines of byte runs (TrafficLines). Painting is
// incremental: the view keeps the text last drawn in every cell and in the
// status line, and after a reply it asks Qt to repaint only the rectangles
// whose text changed, so a fast scan never flickers and an unchanged reply
// costs no drawing at all; traffic lines are continued, not redrawn.
class CKestrov64View : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // How long a window just shown waits for the reply of its first poll
    // before it paints without it (2 ms: a device on this machine or a fast
    // network is in the first paint, a serial line is not waited for).
    static void SetFirstReplyWaitNs(int64_t ns);
    static constexpr int kPollTimerId = 1;
    static constexpr int kCacheCells = 2000;

    explicit CKestrov64View(CKestrov64Doc& doc, QWidget* parent = nullptr);
    ~CKestrov64View() override;

    CKestrov64Doc* Document() const;
    // The window's text capture: its file and the record written for every
    // new reply while the document's captureOn is set.
    TextCapture& Capture() const { return *capture; }

    // Record of the write dialogs (kind 2) and of the user command and script
    // runner (kinds 3 and 4); they belong to the view, never to the link.
    CModbusMsg writeRequest;
    CModbusMsg commandRequest;

    // The script runner holds the poll while it runs, and lets it go again.
    void PauseScan() { pollTimer.stop(); }
    void ResumeScan() { StartTimer(); }

    bool IsOutstanding() const { return outstanding; }
    int FirstIndex() const { return firstIndex; }
    int RowsPerColumn() const { return rowsPerColumn; }
    int ColumnWidth() const { return columnWidth; }
    int LineHeight() const { return lineHeight; }
    int HeaderHeight() const { return headerHeight; }
    QString CellText(int item) const;
    QString StatusText() const { return statusCache; }
    // True while the grid shows values that are not from the latest reply
    // (the last poll failed, or none succeeded yet): they are drawn dimmed.
    bool ValuesDimmed() const { return valuesDimmed; }
    // The traffic display: its lines and the position of the top one.
    const TrafficLines& Traffic() const { return traffic; }

    // What the last paints drew: a test reads these to prove that an
    // unchanged reply repaints nothing.
    int CellsDrawn() const { return cellsDrawn; }
    int StatusDrawn() const { return statusDrawn; }
    void ResetDrawCounters() { cellsDrawn = statusDrawn = 0; }

    // Item under a point of the viewport, or -1 (status area, beyond the range).
    int ItemAt(const QPoint& pos) const;
    // One scroll step of the horizontal bar: a whole column left or right.
    void ScrollColumns(int columns);
    // Columns wholly inside the window (at least 1): what Page Up/Down move by.
    int VisibleColumns() const;

signals:
    // A double-click on a writable point (coil status or holding register):
    // the write dialogs connect here.
    void writeRequested(int item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The grid scrolls sideways only: either wheel direction moves it by
    // columns; Left/Right, Page Up/Down, Home and End scroll as the bar does.
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void PollTick();
    // The poll of a window just shown: its reply is waited for briefly, so
    // that the first paint shows values.
    void FirstPoll();
    // Its window is open, minimised or not (the poll timer runs then).
    bool WindowShown() const;
    void OnHint(int hint);
    void MakeFont();
    void StartTimer();
    void UpdateScrollRange();
    int RowsWithScrollBar() const;
    int ScrollMaximum() const;
    void ScrollAction(int action);
    // Reformats every cell and the status line; repaints what changed, or
    // everything when erase is set.
    void Refresh(bool erase);
    void RefreshStatus();
    QString FormatItem(int item) const;
    QRect CellRect(int item, int textWidth) const;
    int TextWidth(const QString& text) const;
    void PaintGrid(QPainter& painter, const QRect& area);
    // Continues the traffic lines with the bytes that arrived since the last
    // call and repaints only what changed (everything when lines moved up).
    void RefreshTraffic();
    TrafficLines::Layout TrafficLayout() const;
    bool Wide32() const;
    bool AsciiConnection() const;
    bool ValuesStale() const;
    QColor CellColor() const;

    QPointer<CKestrov64Doc> doc;
    TextCapture* capture = nullptr; // child object
    QBasicTimer pollTimer;
    bool outstanding = false;
    bool barChangeQueued = false; // the scroll bar is to be shown or hidden
    bool shownOnce = false;

    QFont viewFont;
    int maxCharWidth = 8;
    int lineHeight = 16;

    QString statusCache;
    std::vector<QString> cellCache;
    std::vector<int> cellWidth; // pixel width of cellCache entries
    int headerHeight = 0;
    int rowsPerColumn = 0;
    int columnWidth = 0;
    int firstIndex = 0;
    int shownQuantity = 0;
    bool valuesDimmed = false; // the cells as last drawn
    int wheelRest = 0;         // wheel movement short of a whole notch

    TrafficLines traffic;

    int cellsDrawn = 0;
    int statusDrawn = 0;
};
