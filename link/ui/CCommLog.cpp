/*
 * Shows the hub's frame log as a list that is filled by pulling. A framesLogged signal only arms a
 * one-shot timer; when it fires, Refresh has the model pull what is new from hub.frameLog. Signals
 * that come while the dock is hidden or paused are dropped, and showing it unpaused or releasing
 * Pause catches up.
 */
#include "link/ui/CCommLog.h"

#include "link/CLinkHub.h"
#include "link/CommLogModel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

CCommLog::CCommLog(CLinkHub& linkHub, QWidget* parent) : QDockWidget(tr("Communication Log"), parent), hub(linkHub)
{
    // QMainWindow's saveState and restoreState identify a dock by its object name, so changing it
    // loses the stored position.
    setObjectName(QStringLiteral("CommunicationLog"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* buttons = new QHBoxLayout;
    pauseButton = new QToolButton(body);
    pauseButton->setText(tr("&Pause"));
    pauseButton->setCheckable(true);
    pauseButton->setObjectName(QStringLiteral("pause"));
    auto* clearButton = new QToolButton(body);
    clearButton->setText(tr("C&lear"));
    clearButton->setObjectName(QStringLiteral("clear"));
    auto* copyButton = new QToolButton(body);
    copyButton->setText(tr("&Copy"));
    copyButton->setObjectName(QStringLiteral("copy"));
    buttons->addWidget(pauseButton);
    buttons->addWidget(clearButton);
    buttons->addWidget(copyButton);
    buttons->addStretch();
    layout->addLayout(buttons);

    model = new CommLogModel(this);
    list = new QListView(body);
    list->setModel(model);
    list->setUniformItemSizes(true); // rows are measured once, not per line
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* copy = new QAction(tr("Copy"), list);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut acts only while the list or a child of it has focus, so the copy key elsewhere
    // is left alone.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    list->addAction(copy);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(list);
    setWidget(body);

    connect(pauseButton, &QToolButton::toggled, this, [this](bool paused) {
        if (!paused)
            Refresh();
    });
    connect(clearButton, &QToolButton::clicked, this, &CCommLog::Clear);
    connect(copyButton, &QToolButton::clicked, this, &CCommLog::CopySelection);
    connect(copy, &QAction::triggered, this, &CCommLog::CopySelection);
    connect(&hub, &CLinkHub::framesLogged, this, &CCommLog::OnFramesLogged);
}

bool CCommLog::IsPaused() const
{
    return pauseButton->isChecked();
}

// Goes through the button, so a change of state runs the same catch-up as a click.
void CCommLog::SetPaused(bool paused)
{
    pauseButton->setChecked(paused);
}

void CCommLog::Clear()
{
    model->Clear(hub.frameLog);
}

void CCommLog::CopySelection()
{
    QList<int> rows;
    for (const QModelIndex& i : list->selectionModel()->selectedRows())
        rows << i.row();
    // With nothing selected the clipboard keeps its contents.
    if (!rows.isEmpty())
        QApplication::clipboard()->setText(model->Text(rows));
}

void CCommLog::OnFramesLogged()
{
    // A burst of replies makes one refresh; a hidden or paused log waits.
    if (refreshQueued || IsPaused() || !isVisible())
        return;
    refreshQueued = true;
    QTimer::singleShot(kRefreshMs, this, [this] {
        // Cleared before the pull, so frames logged from here on can arm the next timer.
        refreshQueued = false;
        Refresh();
    });
}

void CCommLog::Refresh()
{
    if (IsPaused())
        return;
    QScrollBar* bar = list->verticalScrollBar();
    // Read before pulling, since new rows move the maximum. The view follows new lines only if it
    // was at the bottom, so a reader who scrolled up keeps the place.
    const bool atEnd = bar->value() == bar->maximum();
    if (model->Pull(hub.frameLog) > 0 && atEnd)
        list->scrollToBottom();
}

void CCommLog::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    Refresh();
}
