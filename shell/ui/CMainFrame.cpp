#include "shell/ui/CMainFrame.h"

#include "shell/ui/CMainFrameParts.h"

#include "common/ui/DataExchange.h"
#include "forms/CFormItems.h"
#include "link/CConnect.h"
#include "link/ui/CCommLog.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ValueFormat.h"
#include "scan/ui/CKestrov64View.h"
#include "shell/SettingsFile.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CHelpCommands.h"
#include "shell/ui/FontWarmUp.h"
#include "shell/ui/FormWriteEditors.h"
#include "shell/ui/ToolBarStyle.h"
#include "scripts/ui/CScanScripts.h"
#include "writes/ui/CScanWrites.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QStatusBar>
#include <QTimer>
#include <QTimerEvent>
#include <QToolBar>

using namespace MainFrameParts;

// Hands back the previous chooser, so a caller can install its own for a while and restore the old
// one afterwards. Passing an empty function brings the real dialog back.
CMainFrame::FileChooser CMainFrame::SetFileChooser(FileChooser chooser)
{
    return std::exchange(Chooser(), std::move(chooser));
}

CMainFrame::SavePrompt CMainFrame::SetSavePrompt(SavePrompt prompt)
{
    return std::exchange(Prompt(), std::move(prompt));
}

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(kAppTitle);
    // The settings file: missing or unreadable means defaults, silently. A
    // damaged one keeps what was read before the damage and says so once the
    // window is up (the file is written whole again at exit).
    // Every document keeps a form's items (empty for a scan window).
    CFormItems::Install();
    InstallFormWriteEditors();
    settingsPath = SettingsFile::DefaultPath();
    if (SettingsFile::Read(settingsPath, core) == SettingsFile::ReadStatus::Damaged)
        QTimer::singleShot(0, this, [this] {
            // Which file: the user may want to look at it or move it aside.
            DataExchange::ShowMessage(this, SettingsFile::kReadError, DataExchange::Icon::Warning,
                                      QString::fromLatin1(DataExchange::kAppCaption),
                                      QDir::toNativeSeparators(settingsPath));
        });
    profile.ApplyPortTable();
    profile.ApplyLineTable();

    mdiArea = new QMdiArea(this);
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea);

    help = new CHelpCommands(*this, [this]() -> QWidget* { return ActiveFrame(); });
    CreateActions();
    CreateMenus();
    RefreshRecentMenu();

    connect(&core, &CAppCore::message, this,
            [this](const QString& caption, const QString& text, const QString& detail) {
                DataExchange::ShowMessage(this, text, DataExchange::Icon::Warning, caption, detail);
            });
    connect(&core, &CAppCore::dialStarted, this, &CMainFrame::OnDialStarted);
    connect(&core, &CAppCore::linkEventArrived, this, &CMainFrame::OnLinkEvent);
    connect(mdiArea, &QMdiArea::subWindowActivated, this, [this] { UpdateCommandUi(); });
    automationTimer.start(core.automationScanRate, this);
    connect(&core, &CAppCore::automationRateChanged, this, [this](int ms) { automationTimer.start(ms, this); });
    // The idle step runs whenever the event loop is about to wait.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CMainFrame::OnIdle);

    // Bars and docks measure their text as they are made: from here on the
    // font configuration is wanted, and what was made so far did not need it.
    FontWarmUp::Finish();
    CreateBars();
    // The communication log, below the windows; hidden until asked for.
    auto* commLog = new CCommLog(core, this);
    addDockWidget(Qt::BottomDockWidgetArea, commLog);
    commLog->hide();
    commLog->toggleViewAction()->setText(tr("Communication &Log"));
    viewMenu->insertAction(actions[ID_EXPORT_TRAFFIC], commLog->toggleViewAction());
    restoreState(profile.BarState());
    // The status bar is no tool bar: its visibility is kept beside them.
    actions[ID_VIEW_STATUS_BAR]->setChecked(profile.StatusBarShown());
    OnIdle();
}

CMainFrame::~CMainFrame()
{
    profile.SetBars(saveState(), statusBar()->isVisibleTo(this));
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        disconnect(dispatcher, nullptr, this, nullptr);
    // Windows (and with them the documents) go before the core they use,
    // closed ones still waiting to be deleted among them.
    for (CChildFrame* f : findChildren<CChildFrame*>())
        delete f;
    core.connections.clear();
    // Written at every exit: when that fails the old file stays and the user
    // hears why, since the settings of this run are lost.
    QString detail;
    if (!SettingsFile::Write(settingsPath, core, &detail))
        DataExchange::ShowMessage(nullptr, WithDetail(SettingsFile::kWriteError, detail));
}

// Makes an action, files it under its id and returns it, so that callers can chain setShortcut,
// setIcon or setCheckable. The id also goes into the object name and the data: id 5 gives "id5".
// Without a handler nothing is connected here, which suits the status bar toggle and the recent
// files, whose callers connect them on their own.
QAction* CMainFrame::Add(int id, const QString& text, std::function<void()> handler)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QStringLiteral("id%1").arg(id));
    action->setData(id);
    if (handler)
        connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    actions[id] = action;
    return action;
}

// Returns null for an id that was never added. The actions[id] used elsewhere would insert a null
// entry instead, so there the id has to exist already.
QAction* CMainFrame::Action(int id) const
{
    const auto it = actions.find(id);
    return it == actions.end() ? nullptr : it->second;
}

void CMainFrame::CreateMenus()
{
    fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->addAction(actions[ID_FILE_NEW_SCAN]);
    // "C&ustom Form": C is Close's letter in this menu.
    AddLazyMenu(fileMenu, tr("C&ustom Form"), [this](QMenu* form) {
        for (int id : {ID_FORM_CREATE, ID_FORM_OPEN, ID_FILE_LOCK, ID_FILE_UNLOCK})
            form->addAction(actions[id]);
    });
    fileMenu->addAction(actions[ID_FILE_OPEN_SCAN]);
    fileMenu->addAction(actions[ID_FILE_CLOSE]);
    fileMenu->addSeparator();
    fileMenu->addAction(actions[ID_FILE_SAVE]);
    fileMenu->addAction(actions[ID_FILE_SAVE_AS]);
    fileMenu->addSeparator();
    fileMenu->addAction(actions[ID_FILE_PRINT_DOC]);
    fileMenu->addAction(actions[ID_FILE_PRINT_PREVIEW]);
    fileMenu->addAction(actions[ID_FILE_PRINT_SETUP]);
    recentSeparator = fileMenu->addSeparator();
    for (QAction* a : recentActions)
        fileMenu->addAction(a);
    fileMenu->addSeparator();
    fileMenu->addAction(actions[ID_APP_EXIT]);

    QMenu* connection = menuBar()->addMenu(tr("&Connection"));
    connection->addAction(actions[ID_CONNECT]);
    connection->addAction(actions[ID_DISCONNECT]);
    connection->addSeparator();
    AddLazyMenu(connection, tr("&Auto-Start"), [this](QMenu* autoStart) {
        for (int id : {ID_AUTOSTART_ENABLE, ID_AUTOSTART_DISABLE, ID_SAVE_CONFIG, ID_RESTORE_NOW})
            autoStart->addAction(actions[id]);
    });
    connection->addSeparator();
    connection->addAction(actions[ID_QUICK_CONNECT]);
    connection->addSeparator();
    connection->addAction(actions[ID_DEVICE_SCAN]);

    setupMenu = menuBar()->addMenu(tr("&Setup"));
    setupMenu->addAction(actions[ID_VIEW_DEFINITION]);
    QAction* displayOptions = AddLazyMenu(setupMenu, tr("Display &Options"), [this](QMenu* options) {
        options->addAction(actions[ID_SHOW_DATA]);
        options->addAction(actions[ID_SHOW_TRAFFIC]);
        options->addSeparator();
        for (int id : {ID_FMT_BINARY, ID_FMT_HEX, ID_FMT_UNSIGNED, ID_FMT_INTEGER})
            options->addAction(actions[id]);
        // Each kind's submenu: the historical two orders, then the byte orders after them.
        const auto orders = [&](const QString& title, std::vector<int> ids, std::initializer_list<int> codes) {
            for (int code : codes)
                ids.push_back(ID_FMT_ORDER_BASE + code);
            QAction* entry = AddLazyMenu(options, title, [this, ids](QMenu* sub) {
                for (int id : ids)
                    sub->addAction(actions[id]);
            });
            submenuCommands.push_back({entry, ids});
        };
        using namespace DisplayFormat;
        orders(tr("&Long Integer"), {ID_FMT_LONG_LSRF, ID_FMT_LONG_MSRF}, {LongBadc, LongDcba});
        orders(tr("&Unsigned Long Integer"), {ID_FMT_ULONG_LSRF, ID_FMT_ULONG_MSRF}, {ULongBadc, ULongDcba});
        orders(tr("&Floating Point"), {ID_FMT_FLOAT_LSRF, ID_FMT_FLOAT_MSRF}, {FloatBadc, FloatDcba});
        // "D&ouble Float": D is Show Data's letter in this menu.
        orders(tr("D&ouble Float"), {ID_FMT_DOUBLE_LSRF, ID_FMT_DOUBLE_MSRF}, {DoubleBadc, DoubleDcba});
        orders(tr("&64-bit Integer"), {}, {Int64Abcd, Int64Cdab, Int64Badc, Int64Dcba});
        orders(tr("64-bit U&nsigned Integer"), {}, {UInt64Abcd, UInt64Cdab, UInt64Badc, UInt64Dcba});
        orders(tr("T&ext"), {}, {Text, TextSwapped});
        options->addSeparator();
        options->addAction(actions[ID_HEX_ADDRESSES]);
        UpdateCommandUi(); // the new submenu entries
    });
    submenuCommands.push_back(
        {displayOptions,
         {ID_SHOW_DATA, ID_SHOW_TRAFFIC, ID_HEX_ADDRESSES, ID_FMT_BINARY, ID_FMT_HEX, ID_FMT_UNSIGNED, ID_FMT_INTEGER,
          ID_FMT_LONG_MSRF, ID_FMT_LONG_LSRF, ID_FMT_ULONG_MSRF, ID_FMT_ULONG_LSRF, ID_FMT_FLOAT_MSRF,
          ID_FMT_FLOAT_LSRF, ID_FMT_DOUBLE_MSRF, ID_FMT_DOUBLE_LSRF}});
    AddLazyMenu(setupMenu, tr("E&xtended"), [this](QMenu* extended) {
        for (int id : {ID_FORCE_COILS, ID_PRESET_REGS, ID_MASK_WRITE, ID_USER_MSG, ID_RUN_SCRIPT})
            extended->addAction(actions[id]);
    });
    setupMenu->addAction(actions[ID_TEXT_CAPTURE]);
    setupMenu->addAction(actions[ID_CAPTURE_OFF]);
    setupMenu->addSeparator();
    setupMenu->addAction(actions[ID_RESET_CTRS]);

    viewMenu = menuBar()->addMenu(tr("&View"));
    // Toolbar, Status Bar and Display Bar are added with the bars.
    windowMenu = menuBar()->addMenu(tr("&Window"));
    windowMenu->addAction(actions[ID_WINDOW_CASCADE]);
    windowMenu->addAction(actions[ID_WINDOW_TILE_HORZ]);
    windowMenu->addAction(actions[ID_WINDOW_ARRANGE]);
    connect(windowMenu, &QMenu::aboutToShow, this, &CMainFrame::RefreshWindowMenu);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(actions[ID_HELP_FINDER]);
    help->addSeparator();
    help->addAction(actions[ID_APP_ABOUT]);

    for (QMenu* m : menuBar()->findChildren<QMenu*>())
        connect(m, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
}

void CMainFrame::CreateBars()
{
    mainToolBar = addToolBar(tr("Toolbar"));
    mainToolBar->setObjectName(QStringLiteral("toolbar59392"));
    mainToolBar->setIconSize(QSize(16, 15));
    ToolBarStyle::Apply(mainToolBar);
    for (int id : std::initializer_list<int>{ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY,
                                             ID_EDIT_PASTE, 0, ID_FILE_PRINT, ID_APP_ABOUT, ID_CONTEXT_HELP}) {
        if (id == 0)
            mainToolBar->addSeparator();
        else
            mainToolBar->addAction(actions[id]);
    }
    displayBar = addToolBar(tr("Display Bar"));
    displayBar->setObjectName(QStringLiteral("toolbar32814"));
    displayBar->setIconSize(QSize(30, 15));
    ToolBarStyle::Apply(displayBar);
    for (int id :
         std::initializer_list<int>{ID_FMT_BINARY, ID_FMT_UNSIGNED, ID_FMT_INTEGER, ID_FMT_HEX, 0, ID_FMT_FLOAT_MSRF,
                                    ID_FMT_FLOAT_LSRF, 0, ID_FMT_DOUBLE_MSRF, ID_FMT_DOUBLE_LSRF}) {
        if (id == 0)
            displayBar->addSeparator();
        else
            displayBar->addAction(actions[id]);
    }

    QAction* toolbarToggle = mainToolBar->toggleViewAction();
    toolbarToggle->setText(tr("&Toolbar"));
    actions[ID_VIEW_TOOLBAR] = toolbarToggle;
    QAction* statusToggle = actions[ID_VIEW_STATUS_BAR];
    statusToggle->setChecked(true);
    connect(statusToggle, &QAction::toggled, statusBar(), &QWidget::setVisible);
    QAction* displayToggle = displayBar->toggleViewAction();
    displayToggle->setText(tr("&Display Bar"));
    actions[ID_VIEW_DISPLAY_BAR] = displayToggle;
    viewMenu->addAction(toolbarToggle);
    viewMenu->addAction(statusToggle);
    viewMenu->addAction(displayToggle);
    viewMenu->addAction(actions[ID_EXPORT_TRAFFIC]);
    viewMenu->addAction(actions[ID_EXPORT_PCAPNG]);
    AddLazyMenu(viewMenu, tr("&Config"), [this](QMenu* config) {
        AddLazyMenu(config, tr("&Colors"), [this](QMenu* colors) {
            for (int id : {ID_COLOR_BACKGROUND, ID_COLOR_FOREGROUND, ID_COLOR_STATUS})
                colors->addAction(actions[id]);
        });
        config->addAction(actions[ID_CONFIG_FONT]);
    });

    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusbar59393"));
    for (int i = 0; i < 3; ++i) {
        panes[i] = new QLabel(this);
        panes[i]->setObjectName(QStringLiteral("pane%1").arg(i));
    }
    const QFontMetrics fm(panes[1]->font());
    panes[1]->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("Polls: 1000000000")) + 8);
    panes[2]->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("Resps: 1000000000")) + 8);
    bar->addWidget(panes[0], 1);
    bar->addPermanentWidget(panes[1]);
    bar->addPermanentWidget(panes[2]);
}

QAction* CMainFrame::AddLazyMenu(QMenu* parent, const QString& title, std::function<void(QMenu*)> fill)
{
    // The entry is there at once; the submenu itself is built the first time
    // its parent opens (a dozen menus less to make before the first paint).
    QAction* entry = parent->addAction(title);
    connect(parent, &QMenu::aboutToShow, entry, [this, parent, entry, title, fill = std::move(fill)] {
        if (entry->menu())
            return;
        auto* sub = new QMenu(title, parent);
        fill(sub);
        connect(sub, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
        entry->setMenu(sub);
    });
    return entry;
}

// Finds a top-level menu by its text without mnemonics: "&File" matches "File". text() returns a
// copy, so removing the "&" leaves the action as it is. Gives null when no title matches.
QMenu* CMainFrame::Menu(const QString& title) const
{
    for (QAction* a : menuBar()->actions())
        if (a->menu() && a->text().remove(QLatin1Char('&')) == title)
            return a->menu();
    return nullptr;
}

QString CMainFrame::PaneText(int pane) const
{
    return pane >= 0 && pane < 3 ? panes[pane]->text() : QString();
}

// Creation order gives callers a stable sequence: window numbers, configuration entries and
// lined-up icons do not change places when another window is activated. The list is a copy, so
// callers may close windows while they go through it.
QList<CChildFrame*> CMainFrame::Frames() const
{
    QList<CChildFrame*> frames;
    for (QMdiSubWindow* w : mdiArea->subWindowList(QMdiArea::CreationOrder))
        if (auto* f = qobject_cast<CChildFrame*>(w))
            frames << f;
    return frames;
}

// currentSubWindow keeps its answer while another application has the focus, where activeSubWindow
// gives null, so commands do not lose their target. Null without a window.
CChildFrame* CMainFrame::ActiveFrame() const
{
    return qobject_cast<CChildFrame*>(mdiArea->currentSubWindow());
}

CKestrov64Doc* CMainFrame::ActiveDocument() const
{
    CChildFrame* f = ActiveFrame();
    return f ? f->Document() : nullptr;
}

bool CMainFrame::Wide32(const CKestrov64Doc& doc) const
{
    return core.CarriesWide32(doc.ConnectionName());
}

// Runs before each wait of the event loop, so work added here is done very often. A repaint caused
// on each pass would wake the loop again at once and keep it from resting, which is why
// RefreshStatusPanes writes only what changed.
void CMainFrame::OnIdle()
{
    RefreshStatusPanes();
    UpdateCommandUi();
}

void CMainFrame::RefreshStatusPanes()
{
    const QString connection = ConnectionPaneText();
    const QString first = connection.isEmpty() ? QStringLiteral("Kestrov64 - UNCONNECTED")
                                               : QStringLiteral("Kestrov64 - (") + connection + QStringLiteral(")");
    int64_t polls = 0;
    int64_t responses = 0;
    for (const CKestrov64Doc* doc : core.documents) {
        polls += doc->Poll().PollCount();
        responses += doc->Poll().ResponseCount();
    }
    const QString texts[3] = {first, QStringLiteral("Polls: %1").arg(polls),
                              QStringLiteral("Resps: %1").arg(responses)};
    for (int i = 0; i < 3; ++i)
        if (panes[i]->text() != texts[i])
            panes[i]->setText(texts[i]);
    // A maximised child's title is added by the MDI area itself, as
    // " - [title]" after ours. Ours is set only when its own text changes: the
    // window's title is not compared, since it holds that addition.
    const CChildFrame* active = ActiveFrame();
    const CKestrov64Doc* doc = active ? active->Document() : nullptr;
    const QString title = doc && !active->isMaximized() ? kAppTitle + QStringLiteral(" - ") + doc->title : kAppTitle;
    if (title != titleSet_) {
        titleSet_ = title;
        setWindowTitle(title);
    }
}

QString CMainFrame::ConnectionPaneText() const
{
    // The active window's connection when it has one open: what the user is
    // looking at, also after another link dropped or was disconnected. The
    // text stays the one the connect gave (an address) when that is still
    // this connection's; the tool tip has its name, address and port.
    const CKestrov64Doc* doc = ActiveDocument();
    const CConnect* c = doc ? core.FindConnection(doc->ConnectionName()) : nullptr;
    const QString tip = c ? CLinkHub::Describe(c->settings) : QString();
    if (panes[0]->toolTip() != tip)
        panes[0]->setToolTip(tip);
    if (!c || c->handle == -1)
        return core.connectionText;
    const QString name = QString::fromLatin1(c->settings.name);
    if (core.connectionText == name || core.connectionText == QString::fromLatin1(c->settings.address))
        return core.connectionText;
    return name;
}

// Runs a member function of the active window's scripts. Testing ID_USER_MSG is enough for Run
// Script too, as both follow canWrite, which requires a scan document with an open connection.
void CMainFrame::RunScripts(void (CScanScripts::*command)())
{
    UpdateCommandUi();
    const CChildFrame* f = ActiveFrame();
    if (!f || !actions[ID_USER_MSG]->isEnabled())
        return;
    if (CScanScripts* scripts = CScanScripts::Of(f->ScanView()))
        (scripts->*command)();
}

// Refreshes the commands again after the call, as starting or stopping a capture swaps which of
// the two entries is enabled. A form has no scan view and is passed over.
void CMainFrame::RunCapture(void (*command)(QWidget*, CKestrov64View&))
{
    UpdateCommandUi();
    const CChildFrame* f = ActiveFrame();
    if (f && f->ScanView())
        command(this, *f->ScanView());
    UpdateCommandUi();
}

void CMainFrame::RunWrite(void (CScanWrites::*command)())
{
    // The menu may be stale (a connection closed since it was shown): check again.
    UpdateCommandUi();
    const CChildFrame* f = ActiveFrame();
    // ID_FORCE_COILS stands for all three writes here, since UpdateCommandUi enables them together
    // from canWrite.
    if (!f || !actions[ID_FORCE_COILS]->isEnabled())
        return;
    if (CScanWrites* writes = CScanWrites::Of(f->ScanView()))
        (writes->*command)();
}

void CMainFrame::timerEvent(QTimerEvent* event)
{
    // The base class may run timers of its own, so only the automation timer's tick serves the
    // documents and other ticks are passed on.
    if (event->timerId() == automationTimer.timerId())
        CKestrov64Doc::ServiceAll(core);
    else
        QMainWindow::timerEvent(event);
}
