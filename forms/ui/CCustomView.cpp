/*
 * Shows a form, polls for it and turns mouse input into edits or writes. A timer tick steps the
 * document's polling; the document's hints come back through OnHint, which requests a paint if an
 * item is dirty, and paintEvent draws into a stored picture that is then copied to the screen. A
 * left press picks a mouse mode, moves act on it, and the release finishes it and returns to idle.
 * Dialogs run nested event loops, so the document pointer and item positions are looked up again
 * after they close.
 */
#include "forms/ui/CCustomView.h"

#include "common/ui/DataExchange.h"
#include "forms/CFormItems.h"
#include "forms/CMMI_HotTxtItem.h"
#include "forms/CMMI_Item.h"
#include "forms/FormPoll.h"
#include "forms/ItemFactory.h"
#include "forms/ItemType.h"
#include "forms/ui/CInsertItemDlg.h"
#include "forms/ui/CPasswordDlg.h"
#include "forms/ui/CWriteVarDlg.h"
#include "scan/CAppCore.h"
#include "link/CConnect.h"
#include "link/CModbusMsg.h"
#include "link/SubmitOutcome.h"
#include "scan/CKestrov64Doc.h"
#include "scan/PasswordVerifier.h"

#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QTimerEvent>

#include <algorithm>
#include <climits>
#include <memory>

namespace {
// Mouse modes.
constexpr int kIdle = 0;
// LeftPress sets one of these three modes and mouseReleaseEvent returns to idle; the value decides
// what a move or a release means.
constexpr int kDrawingBand = 1;
constexpr int kDragging = 2;
constexpr int kHotTextHeld = 3;
// A band must be wider or higher than this to insert an item.
constexpr int kBandThreshold = 9;

bool AskDeleteWithBox(QWidget* parent)
{
    // No is the default button, and closing the box does not count as Yes either.
    return QMessageBox::question(parent, QString::fromLatin1(DataExchange::kAppCaption),
                                 QObject::tr("Do you want to delete this item?"), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}
} // namespace

CCustomView::CCustomView(CKestrov64Doc& document, QWidget* parent) : QWidget(parent), doc(&document)
{
    setObjectName(QStringLiteral("CCustomView"));
    // Every paint covers its area from the view's picture of the form.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    clientWidth = width();
    clientHeight = height();
    doc->Form().SetView(this);
    connect(doc, &CKestrov64Doc::updateViews, this, &CCustomView::OnHint);
    // Empty functions install the built-in dialogs, so the three callbacks can be called without a
    // check.
    SetInsertChooser({});
    SetPropertiesEditor({});
    SetDeleteQuestion({});
    dialogAsk = std::make_unique<DialogWriteAsk>(this);
    writeAsk = dialogAsk.get();
    StartTimer();
}

void CCustomView::SetInsertChooser(InsertChooser chooser)
{
    insertChooser = chooser ? std::move(chooser) : InsertChooser(&CInsertItemDlg::Ask);
}

void CCustomView::SetPropertiesEditor(PropertiesEditor editor)
{
    propertiesEditor = editor ? std::move(editor) : PropertiesEditor(&EditItemProperties);
}

void CCustomView::SetDeleteQuestion(DeleteQuestion question)
{
    deleteQuestion = question ? std::move(question) : DeleteQuestion(&AskDeleteWithBox);
}

void CCustomView::SetWriteAsk(IWriteAsk* ask)
{
    // A given ask is not owned and must outlive its use here. Null falls back to the dialogs
    // object, which the view keeps for its whole life.
    writeAsk = ask ? ask : dialogAsk.get();
}

ItemPropertiesContext CCustomView::PropertiesContext() const
{
    ItemPropertiesContext context;
    if (!doc)
        return context;
    for (const auto& c : doc->App().connections)
        context.connectionNames << QString::fromLocal8Bit(c->settings.name);
    return context;
}

CCustomView::~CCustomView()
{
    // Unregister only if the form still points here: another view may have registered since, and
    // doc is null once the document is gone.
    if (doc && doc->Form().View() == this)
        doc->Form().SetView(nullptr);
}

CKestrov64Doc* CCustomView::Document() const
{
    return doc;
}

CFormItems* CCustomView::Items() const
{
    return doc ? CFormItems::Of(*doc) : nullptr;
}

void CCustomView::StartTimer()
{
    pollTimer.stop();
    if (!doc)
        return;
    // A stored rate below 1 ms would spin; Qt takes at most INT_MAX.
    timerPeriod = std::max(1, doc->Poll().ScanRate());
    pollTimer.start(timerPeriod, this);
}

// Turns a document hint into the least work needed. A scan rate hint just restarts the timer;
// other hints request a paint only if some item is dirty.
void CCustomView::OnHint(int hint)
{
    if (hint != CKestrov64Doc::HintNewData)
        updateGeometry(); // items added, moved or loaded: the scrolled extent follows
    if (hint == CKestrov64Doc::HintScanRate) {
        StartTimer();
        return;
    }
    // Without erasing: only the items that changed are drawn again.
    CFormItems* list = Items();
    if (!list)
        return;
    const bool anyDirty =
        std::any_of(list->items.begin(), list->items.end(), [](const auto& item) { return item->dirty != 0; });
    if (anyDirty) {
        // Tells paintEvent that this paint may keep the picture and draw just the dirty items. An
        // erase requested meanwhile still wins, because eraseNext is a separate flag.
        dataPaintPending = true;
        update();
    }
}

void CCustomView::RepaintErased()
{
    eraseNext = true;
    update();
}

// Brings the stored picture up to date, then copies the exposed area to the screen. Erasing works
// by marking each item dirty, so one loop serves both full and partial paints.
void CCustomView::paintEvent(QPaintEvent* event)
{
    ++paints;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    // The picture is kept in device pixels: a 400 by 300 view at ratio 1.5 needs 600 by 450. A new
    // pixmap has undefined contents, so it has to be erased before use.
    if (picture.size() != pixels || picture.devicePixelRatio() != ratio) {
        picture = QPixmap(pixels);
        picture.setDevicePixelRatio(ratio);
        eraseNext = true;
    }
    // A paint that no data update asked for shows a part the window system
    // uncovered or lost: erase, as the Windows original does on an expose.
    if (!dataPaintPending)
        eraseNext = true;
    dataPaintPending = false;
    {
        // The enclosing block ends this painter before the picture is read for the screen.
        QPainter painter(&picture);
        const ColorRef background = doc ? doc->Display().Background() : ColorRef(0xC0C0C0);
        CFormItems* list = Items();
        if (eraseNext) {
            eraseNext = false;
            painter.fillRect(rect(), background.ToQColor());
            if (list)
                list->MarkAllDirty();
        }
        if (list) {
            for (const auto& item : list->items) {
                if (!item->dirty)
                    continue;
                painter.save();
                item->Draw(painter, background);
                painter.restore();
                ++itemsDrawn;
            }
        }
        // Every change of the band erases, so it never stays in the picture.
        DrawBand(painter, background);
    }
    QPainter screen(this);
    const QRect area = event->rect();
    // The target is in view coordinates but the source is in device pixels: at ratio 1.5, x 10 on
    // the view is read from x 15 of the picture.
    screen.drawPixmap(area, picture,
                      QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio));
}

void CCustomView::DrawBand(QPainter& painter, ColorRef background) const
{
    if (mouseMode != kDrawingBand)
        return;
    // Drawn last, over everything, the way the pointer leaves it.
    CMMI_Item band;
    // Dragging up or left leaves the edges swapped; normalizing turns left 50, right 20 into 20 to
    // 50. The stored band keeps the raw corners, so the drag can go on from its starting point.
    band.rect = rubberBand.rect.Normalized();
    painter.save();
    band.Draw(painter, background);
    painter.restore();
}

// Draws straight to the given painter and leaves the stored picture and the draw counters alone.
void CCustomView::RenderForm(QPainter& painter) const
{
    if (!doc)
        return;
    painter.fillRect(rect(), doc->Display().Background().ToQColor());
    CFormItems* list = Items();
    if (!list)
        return;
    for (const auto& item : list->items) {
        // What the screen still needs to draw stays marked.
        const int32_t dirty = item->dirty;
        painter.save();
        item->Draw(painter, doc->Display().Background());
        painter.restore();
        item->dirty = dirty;
    }
    DrawBand(painter, doc->Display().Background());
}

QSize CCustomView::minimumSizeHint() const
{
    // A hostile file's far-away item must not make a window of a million pixels.
    constexpr int kMargin = 8;
    constexpr int kMost = 8000;
    int right = 0;
    int bottom = 0;
    if (const CFormItems* list = Items()) {
        for (const auto& item : list->items) {
            // Left and right are both compared, so a rectangle with swapped edges still counts. A
            // farthest edge of 300 gives 308, a form without items gives 8, and 9000 is capped at
            // 8000.
            right = std::max({right, item->rect.left, item->rect.right});
            bottom = std::max({bottom, item->rect.top, item->rect.bottom});
        }
    }
    return QSize(std::clamp(right + kMargin, 1, kMost), std::clamp(bottom + kMargin, 1, kMost));
}

void CCustomView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Clamped() limits the pointer to this size and PrintScale() divides by it, so it must follow
    // each resize.
    clientWidth = width();
    clientHeight = height();
    eraseNext = true;
    // The child frame marks the document modified when its window moves or
    // is resized by the user.
}

void CCustomView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    eraseNext = true;
}

bool CCustomView::WindowShown() const
{
    if (isVisible())
        return true;
    // A minimized child window hides the view, yet its form goes on being polled. The nearest
    // enclosing subwindow decides; one that is hidden itself does not count.
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (const auto* frame = qobject_cast<const QMdiSubWindow*>(w))
            return frame->isMinimized() && frame->isVisible();
    return false;
}

void CCustomView::timerEvent(QTimerEvent* event)
{
    // Other timers of the widget belong to the base class.
    if (event->timerId() != pollTimer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    if (WindowShown())
        PollTick();
}

void CCustomView::PollTick()
{
    if (doc)
        FormPoll::Step(*doc);
}

CMMI_Item* CCustomView::ItemAt(const QPoint& point) const
{
    CFormItems* list = Items();
    if (!list)
        return nullptr;
    // The first item in list order that accepts the point is returned; no match gives null.
    for (const auto& item : list->items)
        if (item->HitTest(point))
            return item.get();
    return nullptr;
}

QPoint CCustomView::Clamped(const QPoint& p) const
{
    // Both ends are included: at a width of 400, x 450 becomes 400 and x -5 becomes 0.
    return {std::clamp(p.x(), 0, clientWidth), std::clamp(p.y(), 0, clientHeight)};
}

// Compares addresses and never dereferences item, so it can be asked about an item that was
// deleted while a dialog was open; the answer is then -1.
int CCustomView::IndexOf(const CMMI_Item* item) const
{
    CFormItems* list = Items();
    if (!list || !item)
        return -1;
    for (size_t i = 0; i < list->items.size(); ++i)
        if (list->items[i].get() == item)
            return int(i);
    return -1;
}

void CCustomView::mousePressEvent(QMouseEvent* event)
{
    if (!doc) {
        QWidget::mousePressEvent(event);
        return;
    }
    // One button at a time: a second one while the first is held is ignored.
    if (mouseMode != kIdle)
        return;
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        LeftPress(at);
    else if (event->button() == Qt::RightButton)
        RightPress(at);
    else
        QWidget::mousePressEvent(event);
}

// Chooses the mode for this press: a held hot text when locked, otherwise a drag on an item or a
// new band on empty ground. At most one item is selected afterwards, which the move and release
// handlers rely on.
void CCustomView::LeftPress(const QPoint& at)
{
    // A file can hold an item marked as held; the press decides which one is.
    if (CFormItems* list = Items())
        for (const auto& stale : list->items)
            stale->selected = 0;
    CMMI_Item* item = ItemAt(at);
    if (doc->Form().Locked()) {
        // Locked, only a hot text reacts: held down until the release.
        if (item && item->type == ItemType::HotText && dynamic_cast<CMMI_HotTxtItem*>(item)) {
            item->selected = 1;
            mouseMode = kHotTextHeld;
            RepaintErased();
        }
        return;
    }
    if (item) {
        item->selected = 1;
        lastPoint = at;
        mouseMode = kDragging;
    } else {
        // The band starts with no size. Moves change right and bottom only, so left and top remain
        // the point of the press.
        rubberBand.rect = {at.x(), at.y(), at.x(), at.y()};
        mouseMode = kDrawingBand;
    }
    RepaintErased();
}

void CCustomView::mouseMoveEvent(QMouseEvent* event)
{
    if (!doc || doc->Form().Locked() || (mouseMode != kDrawingBand && mouseMode != kDragging)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Only the pointer is held inside: an item grabbed away from its corner
    // may hang over the edge by that much.
    const QPoint at = Clamped(event->position().toPoint());
    if (mouseMode == kDrawingBand) {
        rubberBand.rect.right = at.x();
        rubberBand.rect.bottom = at.y();
    } else if (CFormItems* list = Items()) {
        for (const auto& item : list->items) {
            if (!item->selected)
                continue;
            // Moving by the step since the last event keeps the grip point: from (10,10) to
            // (15,12) the item shifts by (5,2), wherever in it the user pressed.
            const QPoint by = at - lastPoint;
            item->rect = item->rect.Moved(by.x(), by.y());
            break;
        }
        lastPoint = at;
    }
    RepaintErased();
}

void CCustomView::mouseReleaseEvent(QMouseEvent* event)
{
    updateGeometry(); // an item moved or resized in edit mode
    if (event->button() != Qt::LeftButton || !doc) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Found and unmarked before the mode is acted on, so the item is no longer selected when a
    // write dialog opens.
    CMMI_Item* released = nullptr;
    if (CFormItems* list = Items()) {
        for (const auto& item : list->items) {
            if (item->selected) {
                item->selected = 0;
                released = item.get();
                break;
            }
        }
    }
    // Operating a locked form (pressing its hot texts) changes nothing in it.
    if (!doc->Form().Locked())
        doc->SetModified(true);
    // Only a hot text held down in locked mode writes: moving one while the
    // form is being built sends nothing to the device.
    if (mouseMode == kDrawingBand)
        InsertFromBand();
    else if (mouseMode == kHotTextHeld && released && released->type == ItemType::HotText)
        QueueWrite(*released);
    // Reset only after the insert or write dialogs have closed. Until then mousePressEvent ignores
    // further presses, and a paint behind the insertion dialogs still shows the band.
    mouseMode = kIdle;
    RepaintErased();
}

void CCustomView::InsertFromBand()
{
    const ItemRect band = rubberBand.rect.Normalized();
    // Both sides must be small to give up: 9 by 9 counts as a click, while 10 by 3 goes on to the
    // insertion list.
    if (band.right - band.left <= kBandThreshold && band.bottom - band.top <= kBandThreshold)
        return;
    const std::optional<int> code = insertChooser(this);
    // Stops on a cancelled list, on a code that is not a known type, and on a document that went
    // away while the list was open.
    if (!code || !ItemType::IsKnown(*code) || !doc)
        return;
    insertType = *code;
    std::unique_ptr<CMMI_Item> item = ItemFactory::Create(insertType, doc->App().displayDefaults.font);
    item->rect = band;
    item->type = insertType;
    // The new item is still owned here and not in the list, so any result but Update destroys it
    // on return.
    const PropertiesOutcome outcome = propertiesEditor(this, *item, PropertiesContext());
    CFormItems* list = doc ? Items() : nullptr;
    if (outcome.result != PropertiesResult::Update || !list)
        return; // a new item's "&Delete" takes it away again
    item->dirty = 1;
    // The list is painted from front to back, so an item put first lies beneath the others.
    if (outcome.drawFirst)
        list->items.insert(list->items.begin(), std::move(item));
    else
        list->items.push_back(std::move(item));
    doc->SetModified(true);
}

void CCustomView::RightPress(const QPoint& at)
{
    if (doc->Form().Locked())
        return;
    CMMI_Item* item = ItemAt(at);
    if (!item)
        return;
    // The editor works on the listed item itself, not on a copy.
    const PropertiesOutcome outcome = propertiesEditor(this, *item, PropertiesContext());
    // The dialog ran modally: take the item up again by its place.
    const int index = doc ? IndexOf(item) : -1;
    if (index < 0)
        return;
    if (outcome.result == PropertiesResult::Update) {
        CFormItems* list = Items();
        item->dirty = 1;
        if (outcome.drawFirst && index > 0) {
            // Only the owning pointer changes place; the item stays at its address. An item
            // already at index 0 needs no move.
            std::unique_ptr<CMMI_Item> moved = std::move(list->items[size_t(index)]);
            list->items.erase(list->items.begin() + index);
            list->items.insert(list->items.begin(), std::move(moved));
        }
        doc->SetModified(true);
        RepaintErased();
        return;
    }
    AskDelete(item);
}

void CCustomView::AskDelete(CMMI_Item* item)
{
    // The position is searched after the answer, since the list can change while the question is
    // open.
    const bool yes = deleteQuestion(this);
    const int index = doc ? IndexOf(item) : -1;
    if (yes && index >= 0) {
        CFormItems* list = Items();
        list->items.erase(list->items.begin() + index);
        doc->SetModified(true);
    }
    RepaintErased();
}

void CCustomView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!doc || event->button() != Qt::LeftButton)
        return;
    // There is no lock check here, so a double-click asks for a write in both modes.
    if (CMMI_Item* item = ItemAt(event->position().toPoint()))
        QueueWrite(*item);
}

void CCustomView::QueueWrite(CMMI_Item& item)
{
    // Making the request may open a dialog through writeAsk. A null result means there is nothing
    // to send, and doc is tested afterwards because it may be gone by then.
    std::unique_ptr<CModbusMsg> write = item.MakeWriteRequest(*writeAsk);
    if (!write || !doc)
        return;
    doc->QueueRequest(std::move(write)); // a refused write is dropped
}

bool CCustomView::CanLock() const
{
    return doc && !doc->Form().Locked();
}

bool CCustomView::CanUnLock() const
{
    return doc && doc->Form().Locked();
}

// Nothing is stored until the prompts are through: cancelling either one, or two entries that
// differ, leaves the form unlocked and unmodified.
void CCustomView::Lock()
{
    if (!CanLock())
        return;
    const std::optional<QByteArray> first = CPasswordDlg::Ask(this, tr("Enter Password"));
    if (!first)
        return;
    // An empty first entry skips the second prompt but still locks the form.
    if (!first->isEmpty()) {
        const std::optional<QByteArray> second = CPasswordDlg::Ask(this, tr("ReEnter Password for Verification"));
        if (!second)
            return;
        if (*second != *first) {
            DataExchange::ShowMessage(this, tr("Password Entry Verification Failed"));
            return;
        }
    }
    doc->Form().SetLocked(1);
    doc->Form().SetLockPassword(PasswordVerifier::Make(*first));
    doc->SetModified(true);
}

void CCustomView::UnLock()
{
    if (!CanUnLock())
        return;
    // A form with no stored password unlocks without a prompt.
    if (!doc->Form().LockPassword().isEmpty()) {
        const std::optional<QByteArray> entry = CPasswordDlg::Ask(this, tr("Enter Password"));
        if (!entry)
            return;
        if (!PasswordVerifier::Matches(doc->Form().LockPassword(), *entry)) {
            DataExchange::ShowMessage(this, tr("Incorrect Password!"));
            return;
        }
    }
    // Only the flag is cleared. The stored password stays until the next Lock() replaces it.
    doc->Form().SetLocked(0);
    doc->SetModified(true);
}

int CCustomView::PrintScale(int pageWidthPixels) const
{
    // For a page of 4800 pixels and a view of 640 the scale is 7, the remainder being dropped; 500
    // over 640 gives 0 and is raised to 1. The inner max avoids a division by zero.
    return std::max(1, pageWidthPixels / std::max(1, clientWidth));
}

void CCustomView::PrintForm(QPainter& painter, int scale) const
{
    if (!doc)
        return;
    // Multiplied in 64 bits and capped, since 2000 times 2000000 would overflow an int.
    const qint64 w = qint64(clientWidth) * scale, h = qint64(clientHeight) * scale;
    painter.fillRect(QRect(0, 0, int(std::min<qint64>(w, INT_MAX)), int(std::min<qint64>(h, INT_MAX))),
                     doc->Display().Background().ToQColor());
    CFormItems* list = Items();
    if (!list)
        return;
    for (const auto& item : list->items) {
        painter.save();
        item->Print(painter, scale);
        painter.restore();
    }
}

void CCustomView::Print(QPrinter& printer) const
{
    QPainter painter;
    // If the printer cannot be started, nothing is printed and no message is shown here.
    if (!painter.begin(&printer))
        return;
    PrintForm(painter, PrintScale(printer.pageLayout().paintRectPixels(printer.resolution()).width()));
    painter.end();
}
