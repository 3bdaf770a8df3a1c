#include "scan/ui/CKestrov64View.h"

#include <QTimer>

#include "common/ui/DataExchange.h"
#include "scan/CAppCore.h"
#include "link/CConnect.h"
#include "link/ProtocolMode.h"
#include "scan/RequestKind.h"
#include "link/ResultText.h"
#include "scan/CKestrov64Doc.h"
#include "scan/TextCapture.h"
#include "scan/ValueFormat.h"
#include "scan/ui/CaptureCommands.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>

CKestrov64View::CKestrov64View(CKestrov64Doc& document, QWidget* parent)
    : QAbstractScrollArea(parent), doc(&document), cellCache(kCacheCells), cellWidth(kCacheCells, 0)
{
    setObjectName(QStringLiteral("CKestrov64View"));
    // Shown only while there is a column to scroll to (UpdateScrollRange).
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Our paint fills what it repaints; Qt must not erase the rest first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    // Takes the focus on a click or the wheel, so the scroll keys reach it.
    setFocusPolicy(Qt::WheelFocus);

    writeRequest.kind = RequestKind::ViewWrite;
    commandRequest.kind = RequestKind::UserCommand;
    commandRequest.isTransparent = 1;
    commandRequest.rawBuffer = std::make_unique<CModbusMsg::RawBuffer>();

    doc->scanView = this;
    capture = new TextCapture(*doc, this);
    // A capture whose file stopped taking data has ended; the user hears why.
    connect(capture, &TextCapture::failed, this, [this](const QString& failure) {
        DataExchange::ShowMessage(this, QString::fromLatin1(CaptureCommands::kWriteErrorText),
                                  DataExchange::Icon::Critical, QString::fromLatin1(DataExchange::kAppCaption),
                                  failure);
    });
    connect(doc, &CKestrov64Doc::updateViews, this, &CKestrov64View::OnHint);
    // The ring overwrote old bytes: the lines keep pointing at the same ones.
    connect(doc, &CKestrov64Doc::trafficShifted, this, [this](int count) { traffic.Shift(count); });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, &CKestrov64View::ScrollAction);
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        const int rows = rowsPerColumn;
        if (rows >= 1) {
            firstIndex = horizontalScrollBar()->sliderPosition() * rows;
            ScrollColumns(0);
        }
    });
    connect(&doc->App(), &CAppCore::linkReady, this, [this](const QByteArray& name) {
        if (doc && name == doc->ConnectionName())
            PollTick();
    });
    MakeFont();
    StartTimer();
}

CKestrov64View::~CKestrov64View()
{
    if (doc) {
        // Our own records may still sit in a connection's queue: take them
        // back so the link never touches freed memory.
        doc->App().Withdraw(&writeRequest);
        doc->App().Withdraw(&commandRequest);
        if (doc->scanView == this)
            doc->scanView = nullptr;
    }
    // The capture file is closed with the window, after what was pending is
    // written (without a document the capture's own end closes it).
    if (doc)
        capture->Stop();
}

CKestrov64Doc* CKestrov64View::Document() const
{
    return doc;
}

QString CKestrov64View::CellText(int item) const
{
    if (item < 0 || item >= kCacheCells)
        return {};
    return cellCache[static_cast<size_t>(item)];
}

bool CKestrov64View::Wide32() const
{
    return doc && doc->App().CarriesWide32(doc->ConnectionName());
}

bool CKestrov64View::AsciiConnection() const
{
    if (!doc)
        return false;
    const CConnect* c = doc->App().FindConnection(doc->ConnectionName());
    return c && IsAsciiMode(c->settings.mode);
}

void CKestrov64View::MakeFont()
{
    if (!doc)
        return;
    viewFont = doc->Display().Font().ToQFont();
    // Cached widths were measured in the old font.
    std::fill(cellCache.begin(), cellCache.end(), QString());
    statusCache.clear();
    const QFontMetrics fm(viewFont);
    const int average = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    // A proportional fallback can report a huge maximum advance; cap it so the
    // column gap stays a gap.
    maxCharWidth = std::clamp(fm.maxWidth(), average, 2 * average);
    lineHeight = std::max(1, fm.height());
    traffic.SetFont(viewFont);
}

void CKestrov64View::StartTimer()
{
    pollTimer.stop();
    if (doc)
        pollTimer.start(std::max(1, doc->Poll().ScanRate()), this);
}

int CKestrov64View::TextWidth(const QString& text) const
{
    return QFontMetrics(viewFont).horizontalAdvance(text);
}

QString CKestrov64View::FormatItem(int item) const
{
    const CModbusMsg& r = doc->Poll().Request();
    return PointLabel(r, item, doc->Display().HexAddresses() != 0) +
           FormatCell(r, item, doc->Display().Format(), Wide32());
}

QRect CKestrov64View::CellRect(int item, int textWidth) const
{
    const int rows = std::max(1, rowsPerColumn);
    const int j = item - firstIndex;
    const int x = (j / rows) * columnWidth;
    const int y = (j % rows) * lineHeight + headerHeight;
    return QRect(x, y, std::max(textWidth + 2, columnWidth), lineHeight);
}

// The rows are counted as if the scroll bar were there, so that showing or
// hiding it never changes the answer: like a window's own scroll bar it goes
// away while its range is empty and comes back when there is a column to
// scroll to, without see-sawing at the edge.
int CKestrov64View::RowsWithScrollBar() const
{
    const bool shown = horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    const int barSpace = shown ? 0 : horizontalScrollBar()->sizeHint().height();
    return lineHeight > 0 ? (viewport()->height() - barSpace - headerHeight) / lineHeight : 0;
}

int CKestrov64View::ScrollMaximum() const
{
    const int quantity = doc ? std::min<int>(doc->Poll().Request().quantity, kCacheCells) : 0;
    const int rows = RowsWithScrollBar();
    return rows >= 1 ? quantity / rows : 0;
}

void CKestrov64View::UpdateScrollRange()
{
    QScrollBar* bar = horizontalScrollBar();
    const int rows = RowsWithScrollBar();
    const int maximum = ScrollMaximum();
    const QSignalBlocker block(bar);
    bar->setRange(0, maximum);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    bar->setSliderPosition(rows >= 1 ? firstIndex / rows : 0);
    // Shown or hidden once the layout in progress is done (doing it from
    // inside a resize would lay the window out again half-way).
    const bool shown = horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    if ((maximum > 0) != shown && !barChangeQueued) {
        barChangeQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                barChangeQueued = false;
                const bool want = ScrollMaximum() > 0;
                if (want != (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn))
                    setHorizontalScrollBarPolicy(want ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            },
            Qt::QueuedConnection);
    }
}

void CKestrov64View::ScrollAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd: ScrollColumns(1); break;
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub: ScrollColumns(-1); break;
    case QAbstractSlider::SliderToMinimum:
        firstIndex = 0;
        ScrollColumns(0);
        break;
    case QAbstractSlider::SliderToMaximum:
        firstIndex = horizontalScrollBar()->maximum() * std::max(1, rowsPerColumn);
        ScrollColumns(0);
        break;
    default:
        // Dragging the thumb only moves the thumb; the grid follows on release.
        break;
    }
}

void CKestrov64View::ScrollColumns(int columns)
{
    if (!doc)
        return;
    const int rows = lineHeight > 0 ? (viewport()->height() - headerHeight) / lineHeight : 0;
    const int quantity = std::min<int>(doc->Poll().Request().quantity, kCacheCells);
    if (rows >= 1)
        firstIndex += columns * rows;
    firstIndex = std::clamp(firstIndex, 0, std::max(0, quantity - 1));
    QScrollBar* bar = horizontalScrollBar();
    const QSignalBlocker block(bar);
    bar->setSliderPosition(rows >= 1 ? firstIndex / rows : 0);
    Refresh(true);
}

int CKestrov64View::VisibleColumns() const
{
    if (columnWidth <= 0)
        return 1;
    return std::max(1, viewport()->width() / columnWidth);
}

void CKestrov64View::wheelEvent(QWheelEvent* event)
{
    if (!doc || doc->Display().ShowTraffic()) {
        event->ignore();
        return;
    }
    // One notch (120 eighths of a degree) is one column; a fine-grained
    // wheel or touch pad adds up until it makes a notch. Down and right
    // both go towards the end of the range.
    const QPoint delta = event->angleDelta();
    const int along = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    wheelRest -= along;
    const int columns = wheelRest / QWheelEvent::DefaultDeltasPerStep;
    wheelRest -= columns * QWheelEvent::DefaultDeltasPerStep;
    if (columns != 0)
        ScrollColumns(columns);
    event->accept();
}

void CKestrov64View::keyPressEvent(QKeyEvent* event)
{
    if (!doc || doc->Display().ShowTraffic()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left: ScrollColumns(-1); break;
    case Qt::Key_Right: ScrollColumns(1); break;
    case Qt::Key_PageUp: ScrollColumns(-VisibleColumns()); break;
    case Qt::Key_PageDown: ScrollColumns(VisibleColumns()); break;
    case Qt::Key_Home: ScrollAction(QAbstractSlider::SliderToMinimum); break;
    case Qt::Key_End: ScrollAction(QAbstractSlider::SliderToMaximum); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void CKestrov64View::scrollContentsBy(int, int)
{
    // The grid scrolls by whole columns in ScrollColumns; nothing to shift.
}

void CKestrov64View::RefreshStatus()
{
    if (!doc || doc->Display().ShowTraffic())
        return;
    const QString text = ResultText(doc->Poll().Request().result);
    if (text == statusCache)
        return;
    statusCache = text;
    viewport()->update(QRect(0, 0, viewport()->width(), headerHeight));
}

bool CKestrov64View::ValuesStale() const
{
    return doc && doc->Poll().Request().result != 0;
}

QColor CKestrov64View::CellColor() const
{
    const QColor fg = doc->Display().Foreground().ToQColor();
    if (!valuesDimmed)
        return fg;
    // Half way to the background: still readable, plainly not live.
    const QColor bg = doc->Display().Background().ToQColor();
    return QColor((fg.red() + bg.red()) / 2, (fg.green() + bg.green()) / 2, (fg.blue() + bg.blue()) / 2);
}

void CKestrov64View::Refresh(bool erase)
{
    if (!doc)
        return;
    if (doc->Display().ShowTraffic()) {
        headerHeight = 0;
        rowsPerColumn = viewport()->height() / lineHeight;
        // A window made lower keeps showing the newest lines.
        traffic.TrimToRows(rowsPerColumn);
        viewport()->update();
        return;
    }
    headerHeight = lineHeight;
    const int rows = std::max(0, (viewport()->height() - lineHeight) / lineHeight);
    if (rows != rowsPerColumn) {
        rowsPerColumn = rows;
        erase = true;
    }
    const int quantity = std::min<int>(doc->Poll().Request().quantity, kCacheCells);
    if (quantity != shownQuantity) {
        shownQuantity = quantity;
        erase = true;
    }
    // Values that did not come with the latest reply (a failed poll, no
    // connection, nothing read yet) are drawn dimmed: every cell changes colour.
    if (ValuesStale() != valuesDimmed) {
        valuesDimmed = !valuesDimmed;
        erase = true;
    }
    RefreshStatus();
    // Texts first: the column width depends on them. It follows the widest
    // cell (item 0 alone would let wider values of the multi-register formats
    // run into the next column); fixed-width formats never change it.
    std::vector<QString> texts(static_cast<size_t>(quantity));
    std::vector<int> widths(static_cast<size_t>(quantity));
    int widest = 0;
    for (int i = 0; i < quantity; ++i) {
        const auto k = static_cast<size_t>(i);
        texts[k] = FormatItem(i);
        widths[k] = texts[k] == cellCache[k] ? cellWidth[k] : TextWidth(texts[k]);
        widest = std::max(widest, widths[k]);
    }
    if (quantity > 0 && widest + 2 * maxCharWidth != columnWidth) {
        columnWidth = widest + 2 * maxCharWidth;
        erase = true;
    }
    RefreshStatus();
    const int right = viewport()->width();
    for (int i = 0; i < quantity; ++i) {
        const auto k = static_cast<size_t>(i);
        if (texts[k] == cellCache[k])
            continue;
        if (!erase && i >= firstIndex && rowsPerColumn > 0) {
            const QRect rect = CellRect(i, std::max(widths[k], cellWidth[k]));
            if (rect.left() < right)
                viewport()->update(rect);
        }
        cellCache[k] = std::move(texts[k]);
        cellWidth[k] = widths[k];
    }
    if (erase)
        viewport()->update();
}

void CKestrov64View::OnHint(int hint)
{
    switch (hint) {
    case CKestrov64Doc::HintNewData:
        outstanding = false;
        if (doc && doc->CaptureSetup().On())
            capture->Record();
        if (doc && doc->Display().ShowTraffic())
            RefreshTraffic();
        else
            Refresh(false);
        break;
    case CKestrov64Doc::HintScanRate: StartTimer(); break;
    case CKestrov64Doc::HintFont:
        MakeFont();
        // Lines measured in the old font would not fit the width: lay them
        // out again from the top line on.
        traffic.Relayout();
        UpdateScrollRange();
        Refresh(true);
        if (doc && doc->Display().ShowTraffic())
            RefreshTraffic();
        break;
    case CKestrov64Doc::HintWriteReply:
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        if (QWidget::mouseGrabber() == viewport())
            viewport()->releaseMouse();
        if (writeRequest.result != 0)
            DataExchange::ShowMessage(this, ResultText(writeRequest.result));
        Refresh(true);
        break;
    case CKestrov64Doc::HintUserCommandReply:
        if (doc && doc->Display().ShowTraffic())
            RefreshTraffic();
        break;
    case CKestrov64Doc::HintScriptReply: break;
    case CKestrov64Doc::HintCountersReset:
        traffic.Reset();
        ScrollColumns(0); // repaints everything
        UpdateScrollRange();
        break;
    default:
        ScrollColumns(0); // clamps the scroll position to a new range and repaints
        UpdateScrollRange();
        break;
    }
}

void CKestrov64View::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != pollTimer.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    PollTick();
}

void CKestrov64View::PollTick()
{
    if (!doc || !WindowShown())
        return;
    doc->PollStep(outstanding);
    // A poll that could not be sent changes the status without a hint, and
    // the values shown are then no longer live.
    if (!doc->Display().ShowTraffic() && ValuesStale() != valuesDimmed)
        Refresh(false);
    else
        RefreshStatus();
}

namespace {
int64_t firstReplyWaitNs = 2'000'000;
} // namespace

void CKestrov64View::SetFirstReplyWaitNs(int64_t ns)
{
    firstReplyWaitNs = ns;
}

void CKestrov64View::FirstPoll()
{
    PollTick();
    // The paint the showing asked for comes next (after this, at a lower
    // priority): a reply in by then is in it.
    if (outstanding && doc)
        doc->App().AwaitReply(doc->ConnectionName(), firstReplyWaitNs);
}

bool CKestrov64View::WindowShown() const
{
    if (isVisible())
        return true;
    // A minimised window hides what it holds, yet it is still open and keeps
    // polling (a capture goes on while it is an icon); a hidden one does not.
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (const auto* frame = qobject_cast<const QMdiSubWindow*>(w))
            return frame->isMinimized() && frame->isVisible();
    return false;
}

// A new window polls at once instead of showing nothing for a whole scan
// period (seconds, at slow rates); the timer keeps the rhythm afterwards.
void CKestrov64View::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    if (shownOnce)
        return;
    shownOnce = true;
    QTimer::singleShot(0, this, [this] { FirstPoll(); });
}

void CKestrov64View::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    Refresh(true);
    UpdateScrollRange();
}

void CKestrov64View::paintEvent(QPaintEvent* event)
{
    if (!doc)
        return;
    QPainter painter(viewport());
    painter.setFont(viewFont);
    painter.fillRect(event->rect(), doc->Display().Background().ToQColor());
    if (doc->Display().ShowTraffic()) {
        headerHeight = 0;
        rowsPerColumn = viewport()->height() / lineHeight;
        traffic.Paint(painter, event->rect(), TrafficLayout(), doc->Display().Foreground().ToQColor(),
                      doc->Display().Background().ToQColor());
    } else {
        PaintGrid(painter, event->rect());
    }
}

void CKestrov64View::PaintGrid(QPainter& painter, const QRect& area)
{
    const QFontMetrics fm(viewFont);
    const int ascent = fm.ascent();
    const QRect statusRect(0, 0, viewport()->width(), headerHeight);
    if (area.intersects(statusRect)) {
        ++statusDrawn;
        painter.setPen(doc->Display().StatusColor().ToQColor());
        painter.drawText(1, 1 + ascent, statusCache);
    }
    if (rowsPerColumn <= 0 || columnWidth <= 0)
        return;
    painter.setPen(CellColor());
    const int quantity = std::min(shownQuantity, kCacheCells);
    const int right = viewport()->width();
    for (int i = firstIndex; i < quantity; ++i) {
        const auto k = static_cast<size_t>(i);
        const QRect rect = CellRect(i, cellWidth[k]);
        if (rect.left() >= right)
            break;
        if (!area.intersects(rect))
            continue;
        ++cellsDrawn;
        painter.drawText(rect.left() + 1, rect.top() + ascent, cellCache[k]);
    }
}

TrafficLines::Layout CKestrov64View::TrafficLayout() const
{
    TrafficLines::Layout layout;
    layout.clientWidth = viewport()->width();
    layout.clientHeight = viewport()->height();
    layout.headerHeight = headerHeight;
    layout.lineHeight = lineHeight;
    layout.displayFormat = doc ? doc->Display().Format() : DisplayFormat::Unsigned;
    layout.asciiConnection = AsciiConnection();
    return layout;
}

void CKestrov64View::RefreshTraffic()
{
    if (!doc)
        return;
    headerHeight = 0;
    const TrafficLines::Layout layout = TrafficLayout();
    const TrafficLines::Damage damage = traffic.Refresh(*doc, layout);
    if (damage.everything) {
        viewport()->update();
        return;
    }
    if (damage.firstLine < 0)
        return;
    const int top = headerHeight + damage.firstLine * lineHeight;
    viewport()->update(QRect(damage.firstX, top, layout.clientWidth - damage.firstX, lineHeight));
    if (damage.endLine > damage.firstLine + 1)
        viewport()->update(
            QRect(0, top + lineHeight, layout.clientWidth, (damage.endLine - damage.firstLine - 1) * lineHeight));
}

int CKestrov64View::ItemAt(const QPoint& pos) const
{
    if (!doc || pos.y() < headerHeight || columnWidth <= 0 || rowsPerColumn <= 0 || doc->Display().ShowTraffic())
        return -1;
    const int row = (pos.y() - headerHeight) / lineHeight;
    if (row >= rowsPerColumn)
        return -1;
    const int item = (pos.x() / columnWidth) * rowsPerColumn + firstIndex + row;
    return item < doc->Poll().Request().quantity ? item : -1;
}

void CKestrov64View::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int item = ItemAt(event->position().toPoint());
    if (item < 0)
        return;
    const int function = doc->Poll().Request().function;
    if (function == TQ_FN_READ_COILS || function == TQ_FN_READ_HOLDING_REGISTERS)
        emit writeRequested(item);
}
