#include "forms/ui/CCustomView.h"

#include "common/ui/DataExchange.h"
#include "forms/CFormItems.h"
#include "forms/CMMI_HotTxtItem.h"
#include "forms/CMMI_Item.h"
#include "forms/FormPoll.h"
#include "forms/ItemType.h"
#include "forms/ui/CPasswordDlg.h"
#include "link/CModbusMsg.h"
#include "link/SubmitOutcome.h"
#include "scan/CKestrov64Doc.h"
#include "scan/PasswordVerifier.h"

#include <QMdiSubWindow>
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
constexpr int kHotTextHeld = 3;
} // namespace

CCustomView::CCustomView(CKestrov64Doc& document, QWidget* parent) : QWidget(parent), doc(&document)
{
    setObjectName(QStringLiteral("CCustomView"));
    // Only dirty items are drawn: what is not drawn stays as it was.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    clientWidth = width();
    clientHeight = height();
    doc->formView = this;
    connect(doc, &CKestrov64Doc::updateViews, this, &CCustomView::OnHint);
    StartTimer();
}

CCustomView::~CCustomView()
{
    if (doc && doc->formView == this)
        doc->formView = nullptr;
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
    timerPeriod = std::max(1, doc->scanRate);
    pollTimer.start(timerPeriod, this);
}

void CCustomView::OnHint(int hint)
{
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
    if (anyDirty)
        update();
}

void CCustomView::RepaintErased()
{
    eraseNext = true;
    update();
}

void CCustomView::paintEvent(QPaintEvent*)
{
    ++paints;
    QPainter painter(this);
    const ColorRef background = doc ? doc->backgroundColor : ColorRef(0xC0C0C0);
    CFormItems* list = Items();
    if (eraseNext) {
        eraseNext = false;
        painter.fillRect(rect(), background.ToQColor());
        if (list)
            list->MarkAllDirty();
    }
    if (!list)
        return;
    for (const auto& item : list->items) {
        if (!item->dirty)
            continue;
        painter.save();
        item->Draw(painter, background);
        painter.restore();
        ++itemsDrawn;
    }
}

void CCustomView::RenderForm(QPainter& painter) const
{
    if (!doc)
        return;
    painter.fillRect(rect(), doc->backgroundColor.ToQColor());
    CFormItems* list = Items();
    if (!list)
        return;
    for (const auto& item : list->items) {
        // What the screen still needs to draw stays marked.
        const int32_t dirty = item->dirty;
        painter.save();
        item->Draw(painter, doc->backgroundColor);
        painter.restore();
        item->dirty = dirty;
    }
}

void CCustomView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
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
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (const auto* frame = qobject_cast<const QMdiSubWindow*>(w))
            return frame->isMinimized() && frame->isVisible();
    return false;
}

void CCustomView::timerEvent(QTimerEvent* event)
{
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
    for (const auto& item : list->items)
        if (item->HitTest(point))
            return item.get();
    return nullptr;
}

void CCustomView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !doc) {
        QWidget::mousePressEvent(event);
        return;
    }
    CMMI_Item* item = ItemAt(event->position().toPoint());
    // Building a form with the mouse comes with the item dialogs; locked, a
    // hot text is held down until the button is released.
    if (doc->locked && item && item->type == ItemType::HotText && dynamic_cast<CMMI_HotTxtItem*>(item)) {
        item->selected = 1;
        mouseMode = kHotTextHeld;
        RepaintErased();
    }
}

void CCustomView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !doc) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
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
    doc->SetModified(true);
    if (mouseMode == kHotTextHeld && released && released->type == ItemType::HotText)
        QueueWrite(*released);
    mouseMode = kIdle;
    RepaintErased();
}

void CCustomView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!doc)
        return;
    if (CMMI_Item* item = ItemAt(event->position().toPoint()))
        QueueWrite(*item);
}

void CCustomView::QueueWrite(CMMI_Item& item)
{
    std::unique_ptr<CModbusMsg> write = item.MakeWriteRequest();
    if (!write)
        return;
    doc->QueueRequest(std::move(write)); // a refused write is dropped
}

bool CCustomView::CanLock() const
{
    return doc && !doc->locked;
}

bool CCustomView::CanUnLock() const
{
    return doc && doc->locked;
}

void CCustomView::Lock()
{
    if (!CanLock())
        return;
    const std::optional<QByteArray> first = CPasswordDlg::Ask(this, tr("Enter Password"));
    if (!first)
        return;
    if (!first->isEmpty()) {
        const std::optional<QByteArray> second = CPasswordDlg::Ask(this, tr("ReEnter Password for Verification"));
        if (!second)
            return;
        if (*second != *first) {
            DataExchange::ShowMessage(this, tr("Password Entry Verification Failed"));
            return;
        }
    }
    doc->locked = 1;
    doc->lockPassword = PasswordVerifier::Make(*first);
    doc->SetModified(true);
}

void CCustomView::UnLock()
{
    if (!CanUnLock())
        return;
    if (!doc->lockPassword.isEmpty()) {
        const std::optional<QByteArray> entry = CPasswordDlg::Ask(this, tr("Enter Password"));
        if (!entry)
            return;
        if (!PasswordVerifier::Matches(doc->lockPassword, *entry)) {
            DataExchange::ShowMessage(this, tr("Incorrect Password!"));
            return;
        }
    }
    doc->locked = 0;
    doc->SetModified(true);
}

int CCustomView::PrintScale(int pageWidthPixels) const
{
    return std::max(1, pageWidthPixels / std::max(1, clientWidth));
}

void CCustomView::PrintForm(QPainter& painter, int scale) const
{
    if (!doc)
        return;
    const qint64 w = qint64(clientWidth) * scale, h = qint64(clientHeight) * scale;
    painter.fillRect(QRect(0, 0, int(std::min<qint64>(w, INT_MAX)), int(std::min<qint64>(h, INT_MAX))),
                     doc->backgroundColor.ToQColor());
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
    if (!painter.begin(&printer))
        return;
    PrintForm(painter, PrintScale(printer.pageLayout().paintRectPixels(printer.resolution()).width()));
    painter.end();
}
