#include "shell/ui/CChildFrame.h"

#include "forms/ui/CCustomView.h"
#include "scan/CAppCore.h"
#include "scan/CKestrov64Doc.h"
#include "scan/DocumentFile.h"
#include "scan/ui/CKestrov64View.h"
#include "scan/ui/CPointView.h"
#include "scripts/ui/CScanScripts.h"
#include "writes/ui/CScanWrites.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>

CChildFrame::CChildFrame(std::unique_ptr<CKestrov64Doc> document, QWidget* parent)
    : QMdiSubWindow(parent), doc(std::move(document))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("CChildFrame"));
    if (doc->isForm) {
        // Scroll bars when the window is smaller than the items reach (a
        // tiled form keeps its trend within reach).
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("formScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        formView = new CCustomView(*doc, scroll);
        scroll->setWidget(formView);
        // The form paints only what changed: what scrolling uncovers is drawn whole.
        for (QScrollBar* bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()})
            connect(bar, &QScrollBar::valueChanged, formView, [view = formView] { view->RepaintErased(); });
        // Under the form, only while it polls clearly more slowly than its rate.
        auto* holder = new QWidget(this);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(scroll, 1);
        paceNote = new QLabel(holder);
        paceNote->setObjectName(QStringLiteral("paceNote"));
        paceNote->setStyleSheet(QStringLiteral("color: #b00000; padding: 2px 4px;"));
        paceNote->hide();
        column->addWidget(paceNote);
        connect(doc.get(), &CKestrov64Doc::updateViews, paceNote, [this](int hint) {
            if (hint != CKestrov64Doc::HintNewData)
                return;
            const QString note = doc->Poll().Pace().Note(doc->App().CurrentPollDelay());
            if (note != paceNote->text())
                paceNote->setText(note);
            paceNote->setVisible(!note.isEmpty());
        });
        setWidget(holder);
    } else {
        splitter = new QSplitter(Qt::Vertical, this);
        splitter->setChildrenCollapsible(false);
        pointView = new CPointView(*doc, splitter);
        scanView = new CKestrov64View(*doc, splitter);
        CScanWrites::Attach(scanView);
        CScanScripts::Attach(scanView);
        splitter->addWidget(pointView);
        splitter->addWidget(scanView);
        // A larger window gives its room to the data; the pane keeps its size.
        splitter->setStretchFactor(0, 0);
        splitter->setStretchFactor(1, 1);
        setWidget(splitter);
        connect(pointView, &CPointView::documentModified, doc.get(), [d = doc.get()] { d->SetModified(true); });
    }
    setWindowTitle(doc->title);
    connect(doc.get(), &CKestrov64Doc::titleChanged, this, &QWidget::setWindowTitle);
    setWindowModified(doc->IsModified());
    connect(doc.get(), &CKestrov64Doc::modifiedChanged, this, &QWidget::setWindowModified);
}

bool CChildFrame::IsModified() const
{
    return doc->IsModified();
}

void CChildFrame::SetModified(bool value)
{
    doc->SetModified(value);
}

CChildFrame::~CChildFrame()
{
    // The views refer to the document: they go first.
    delete widget();
    doc.reset();
}

void CChildFrame::StorePlacement()
{
    doc->Placement().SetMinimized(isMinimized() ? 1 : 0);
    doc->Placement().SetMaximized(isMaximized() ? 1 : 0);
    doc->Placement().SetRect((isMinimized() || isMaximized()) ? normalGeometry() : geometry());
    if (!doc->Placement().Rect().isValid())
        doc->Placement().SetRect(geometry());
}

void CChildFrame::ApplyPlacement()
{
    if (!doc->Placement().Loaded())
        return;
    // A rectangle no window can have is ignored like a too small one.
    if (DocumentFile::CanPlaceWindow(doc->Placement().Rect()))
        setGeometry(doc->Placement().Rect());
    if (doc->Placement().Maximized())
        showMaximized();
    else if (doc->Placement().Minimized())
        showMinimized();
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    if (doc->IsModified() && closeGuard && !closeGuard(this)) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
    // Closed is gone for the application, though deleting waits for the
    // event loop: a restore that follows must not find this document.
    if (event->isAccepted())
        doc->Retire();
}

void CChildFrame::moveEvent(QMoveEvent* event)
{
    QMdiSubWindow::moveEvent(event);
    if (placed)
        doc->SetModified(); // the placement is part of the document file
}

void CChildFrame::resizeEvent(QResizeEvent* event)
{
    QMdiSubWindow::resizeEvent(event);
    // Narrower, the pane puts its counters under the fields: it gets the
    // height that needs (the data keeps the rest).
    if (splitter && pointView) {
        const QList<int> sizes = splitter->sizes();
        const int needed = pointView->HeightFor(splitter->width());
        if (sizes.size() == 2 && sizes[0] < needed && sizes[0] + sizes[1] > needed)
            splitter->setSizes({needed, sizes[0] + sizes[1] - needed});
    }
    if (placed)
        doc->SetModified();
}

void CChildFrame::showEvent(QShowEvent* event)
{
    QMdiSubWindow::showEvent(event);
    if (splitter && !placed) {
        // The pane starts as high as its controls need; the rest is data.
        // The splitter bar still moves.
        const int pane = std::min(pointView->HeightFor(splitter->width()), splitter->height() / 2);
        splitter->setSizes({std::max(1, pane), std::max(1, splitter->height() - pane)});
    }
    if (!placed)
        QTimer::singleShot(0, this, [this] { placed = true; });
}
