#include "shell/ui/CMainFrame.h"

#include "common/ui/DataExchange.h"
#include "forms/CFormItems.h"
#include "forms/ui/CCustomView.h"
#include "link/CConnect.h"
#include "link/CConnectCommand.h"
#include "link/ui/CConnStatus.h"
#include "link/ui/CCommLog.h"
#include "link/ui/CConnectDlg.h"
#include "link/ui/CDisconnectDlg.h"
#include "scan/CKestrov64Doc.h"
#include "scan/DocumentFile.h"
#include "scan/TrafficPcapng.h"
#include "scan/ValueFormat.h"
#include "scan/ui/CArrayDlg.h"
#include "scan/ui/CKestrov64View.h"
#include "scan/ui/CaptureCommands.h"
#include "scan/ui/ScanPrinting.h"
#include "shell/ConfigurationFile.h"
#include "shell/DesktopFile.h"
#include "shell/FileChoice.h"
#include "shell/SettingsFile.h"
#include "shell/ui/CAboutDlg.h"
#include "shell/ui/CAutoStartPath.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CHelpCommands.h"
#include "shell/ui/FontChoice.h"
#include "shell/ui/TileLayout.h"
#include "shell/ui/ToolbarIcons.h"
#include "scripts/ui/CScanScripts.h"
#include "writes/ui/CBlockEditor.h"
#include "writes/ui/CScanWrites.h"
#include "tarquel/tarquel.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrinter>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTimerEvent>
#include <QToolBar>

#include <array>
#include <algorithm>

namespace {
const QString kAppTitle = QStringLiteral("Kestrov64");
const QString kBarSection = QStringLiteral("Controlbars30");
const QString kRecentSection = QStringLiteral("Recent File List");
const QString kPortSection = QStringLiteral("Ports");

// A failed save's message: the fixed text, then the path and the system's reason.
QString WithDetail(const QString& text, const QString& detail)
{
    return detail.isEmpty() ? text : text + QStringLiteral("\n\n") + detail;
}

// COM n reaches the device named by "Ports/COM<n>" in the profile store; a COM
// number not listed there keeps the library's own choice (the n-th serial
// device found), so only listed numbers are handed over.
void ApplyPortTable()
{
    QSettings settings(QStringLiteral("Orvanti"), kAppTitle);
    settings.beginGroup(kPortSection);
    for (int com = 1; com <= 32; ++com) {
        const QString device = settings.value(QStringLiteral("COM%1").arg(com)).toString();
        if (!device.isEmpty())
            TqSetComPort(com, QFile::encodeName(device).constData());
    }
}

// Modem lines: the array "Modems" in the profile store, each entry a name
// (shown in the Connect list) and the serial device of the modem. The store
// owns the library's line table, so a line removed there is gone here too.
void ApplyLineTable()
{
    QSettings settings(QStringLiteral("Orvanti"), kAppTitle);
    const int count = settings.beginReadArray(QStringLiteral("Modems"));
    TqClearLineDevices();
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        const QByteArray name = settings.value(QStringLiteral("name")).toString().toLatin1();
        const QByteArray device = QFile::encodeName(settings.value(QStringLiteral("device")).toString());
        if (!name.isEmpty() && !device.isEmpty())
            TqAddLineDevice(name.constData(), device.constData());
    }
    settings.endArray();
}

CMainFrame::FileChooser& Chooser()
{
    static CMainFrame::FileChooser chooser;
    return chooser;
}

CMainFrame::SavePrompt& Prompt()
{
    static CMainFrame::SavePrompt prompt;
    return prompt;
}

struct FormatEntry
{
    int id;
    int format;
};

// Menu and display-bar commands for the display format codes.
constexpr std::array<FormatEntry, 12> kFormats{{
    {CMainFrame::ID_FMT_BINARY, DisplayFormat::Binary},
    {CMainFrame::ID_FMT_HEX, DisplayFormat::Hex},
    {CMainFrame::ID_FMT_UNSIGNED, DisplayFormat::Unsigned},
    {CMainFrame::ID_FMT_INTEGER, DisplayFormat::Integer},
    {CMainFrame::ID_FMT_LONG_LSRF, DisplayFormat::LongLsrf},
    {CMainFrame::ID_FMT_LONG_MSRF, DisplayFormat::LongMsrf},
    {CMainFrame::ID_FMT_FLOAT_LSRF, DisplayFormat::FloatLsrf},
    {CMainFrame::ID_FMT_FLOAT_MSRF, DisplayFormat::FloatMsrf},
    {CMainFrame::ID_FMT_DOUBLE_LSRF, DisplayFormat::DoubleLsrf},
    {CMainFrame::ID_FMT_DOUBLE_MSRF, DisplayFormat::DoubleMsrf},
    {CMainFrame::ID_FMT_ULONG_MSRF, DisplayFormat::ULongMsrf},
    {CMainFrame::ID_FMT_ULONG_LSRF, DisplayFormat::ULongLsrf},
}};
// The byte orders and kinds after the twelve: one command per code.
constexpr auto kOrderFormats = [] {
    std::array<FormatEntry, DisplayFormat::AllCount - DisplayFormat::Count> entries{};
    for (int k = 0; k < static_cast<int>(entries.size()); ++k)
        entries[static_cast<std::size_t>(k)] = {CMainFrame::ID_FMT_ORDER_BASE + DisplayFormat::Count + k,
                                                DisplayFormat::Count + k};
    return entries;
}();

// The write commands of Setup > Extended, run by the active scan window's writes.
constexpr std::array<int, 3> kWriteCommands{CMainFrame::ID_FORCE_COILS, CMainFrame::ID_PRESET_REGS,
                                            CMainFrame::ID_MASK_WRITE};
} // namespace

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
    settingsPath = SettingsFile::DefaultPath();
    if (SettingsFile::Read(settingsPath, core) == SettingsFile::ReadStatus::Damaged)
        QTimer::singleShot(0, this, [this] { DataExchange::ShowMessage(this, SettingsFile::kReadError); });
    ApplyPortTable();
    ApplyLineTable();

    mdiArea = new QMdiArea(this);
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea);

    help = new CHelpCommands(*this, [this]() -> QWidget* { return ActiveFrame(); });
    CreateActions();
    CreateMenus();
    CreateBars();
    // The communication log, below the windows; hidden until asked for.
    auto* commLog = new CCommLog(core, this);
    addDockWidget(Qt::BottomDockWidgetArea, commLog);
    commLog->hide();
    commLog->toggleViewAction()->setText(tr("Communication &Log"));
    viewMenu->insertAction(actions[ID_EXPORT_TRAFFIC], commLog->toggleViewAction());
    {
        const QSettings profile(QStringLiteral("Orvanti"), kAppTitle);
        restoreState(profile.value(kBarSection + QStringLiteral("/state")).toByteArray());
        // The status bar is no tool bar: its visibility is kept beside them.
        actions[ID_VIEW_STATUS_BAR]->setChecked(
            profile.value(kBarSection + QStringLiteral("/statusBar"), true).toBool());
    }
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
    OnIdle();
}

CMainFrame::~CMainFrame()
{
    {
        QSettings profile(QStringLiteral("Orvanti"), kAppTitle);
        profile.setValue(kBarSection + QStringLiteral("/state"), saveState());
        profile.setValue(kBarSection + QStringLiteral("/statusBar"), statusBar()->isVisibleTo(this));
    }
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

QAction* CMainFrame::Action(int id) const
{
    const auto it = actions.find(id);
    return it == actions.end() ? nullptr : it->second;
}

void CMainFrame::CreateActions()
{
    using namespace ToolbarIcons;
    Add(ID_FILE_NEW_SCAN, tr("&New"), [this] {
        core.formMode = 0;
        OnFileNew();
    });
    Add(ID_FORM_CREATE, tr("&Create"), [this] {
        core.formMode = 1;
        OnFileNew();
    });
    Add(ID_FORM_OPEN, tr("&Open"), [this] {
        core.formMode = 1;
        OnFileOpen();
    });
    Add(ID_FILE_LOCK, tr("&Lock"), [this] {
        if (CChildFrame* f = ActiveFrame(); f && f->FormView())
            f->FormView()->Lock();
    });
    Add(ID_FILE_UNLOCK, tr("&UnLock"), [this] {
        if (CChildFrame* f = ActiveFrame(); f && f->FormView())
            f->FormView()->UnLock();
    });
    Add(ID_FILE_OPEN_SCAN, tr("&Open..."), [this] {
        core.formMode = 0;
        OnFileOpen();
    });
    Add(ID_FILE_CLOSE, tr("&Close"), [this] {
        if (CChildFrame* f = ActiveFrame())
            f->close();
    });
    Add(ID_FILE_SAVE, tr("&Save"), [this] { OnFileSave(false); })->setShortcut(QKeySequence::Save);
    Add(ID_FILE_SAVE_AS, tr("Save &As..."), [this] { OnFileSave(true); });
    Add(ID_FILE_PRINT_DOC, tr("&Print..."), [this] { OnPrint(false); })->setShortcut(QKeySequence::Print);
    Add(ID_FILE_PRINT_PREVIEW, tr("Print Pre&view"), [this] { OnPrint(true); });
    Add(ID_EXPORT_PCAPNG, tr("Export Traffic as pcap&ng..."), [this] { OnExportPcapng(); });
    Add(ID_FILE_PRINT_SETUP, tr("P&rint Setup..."), [this] { OnPrintSetup(); });
    Add(ID_APP_EXIT, tr("E&xit"), [this] { close(); });
    // The toolbar's New and Open, and Ctrl+N and Ctrl+O with them, leave the
    // form mode as it is. The frame holds them too, so that the keys work
    // while the toolbar is hidden.
    Add(ID_FILE_NEW, tr("New"), [this] { OnFileNew(); })->setIcon(Make(Glyph::New));
    Add(ID_FILE_OPEN, tr("Open"), [this] { OnFileOpen(); })->setIcon(Make(Glyph::Open));
    for (const auto& [id, keys] :
         {std::pair{ID_FILE_NEW, QKeySequence::New}, std::pair{ID_FILE_OPEN, QKeySequence::Open}}) {
        actions[id]->setShortcut(keys);
        addAction(actions[id]);
    }
    actions[ID_FILE_SAVE]->setIcon(Make(Glyph::Save));
    Add(ID_EDIT_CUT, tr("Cut"))->setIcon(Make(Glyph::Cut));
    Add(ID_EDIT_COPY, tr("Copy"))->setIcon(Make(Glyph::Copy));
    Add(ID_EDIT_PASTE, tr("Paste"))->setIcon(Make(Glyph::Paste));
    Add(ID_FILE_PRINT, tr("Print"), [this] { OnPrint(false); })->setIcon(Make(Glyph::Print));
    Add(ID_APP_ABOUT, tr("&About Kestrov64..."), [this] { CAboutDlg(this).exec(); })->setIcon(Make(Glyph::About));
    Add(ID_CONTEXT_HELP, tr("Help"), [this] { help->ShowContextHelp(); })->setIcon(Make(Glyph::ContextHelp));
    Add(ID_HELP_FINDER, tr("&Help Topics"), [this] { help->ShowTopics(); });

    Add(ID_CONNECT, tr("&Connect"), [this] { OnConnect(); });
    Add(ID_DISCONNECT, tr("&Disconnect"), [this] { OnDisconnect(); });
    Add(ID_AUTOSTART_ENABLE, tr("&Enable"), [this] { OnAutoStartEnable(); });
    Add(ID_AUTOSTART_DISABLE, tr("&Disable"), [this] { OnAutoStartDisable(); });
    Add(ID_SAVE_CONFIG, tr("&Save Config"), [this] { OnSaveConfig(); });
    Add(ID_RESTORE_NOW, tr("&Restore Now"), [this] { OnRestoreNow(); });
    Add(ID_QUICK_CONNECT, tr("&QuickConnect"), [this] { OnQuickConnect(); });

    Add(ID_VIEW_DEFINITION, tr("&View Definition"), [this] { OnViewDefinition(); });
    Add(ID_SHOW_DATA, tr("Show &Data"), [this] { OnShowTraffic(0); })->setCheckable(true);
    Add(ID_SHOW_TRAFFIC, tr("Show &Traffic"), [this] { OnShowTraffic(1); })->setCheckable(true);
    const std::map<int, std::pair<QString, QString>> formatTexts{
        {ID_FMT_BINARY, {tr("&Binary"), QStringLiteral("Binary")}},
        {ID_FMT_HEX, {tr("He&x"), QStringLiteral("Hex")}},
        {ID_FMT_UNSIGNED, {tr("Unsigned De&cimal"), QStringLiteral("Unsigned")}},
        {ID_FMT_INTEGER, {tr("&Integer"), QStringLiteral("Integer")}},
        {ID_FMT_LONG_LSRF, {tr("&Least Significant Register First"), QString()}},
        {ID_FMT_LONG_MSRF, {tr("&Most Significant Register First"), QString()}},
        {ID_FMT_FLOAT_LSRF, {tr("&Least Significant Register First"), QStringLiteral("Float(LSRF)")}},
        {ID_FMT_FLOAT_MSRF, {tr("&Most Significant Register First"), QStringLiteral("Float(MSRF)")}},
        {ID_FMT_DOUBLE_LSRF, {tr("&Least Significant Register First"), QStringLiteral("Double(LSRF)")}},
        {ID_FMT_DOUBLE_MSRF, {tr("&Most Significant Register First"), QStringLiteral("Double(MSRF)")}},
        {ID_FMT_ULONG_MSRF, {tr("&Most Significant Register First"), QString()}},
        {ID_FMT_ULONG_LSRF, {tr("&Least Significant Register First"), QString()}},
    };
    // Short texts for the display bar's buttons, and shorter ones for the
    // square icons of the menu entries.
    const std::map<int, std::pair<QString, QString>> barTexts{
        {ID_FMT_BINARY, {QStringLiteral("Bin"), QStringLiteral("01")}},
        {ID_FMT_UNSIGNED, {QStringLiteral("Uns"), QStringLiteral("U")}},
        {ID_FMT_INTEGER, {QStringLiteral("Int"), QStringLiteral("\u00B1")}},
        {ID_FMT_HEX, {QStringLiteral("Hex"), QStringLiteral("H")}},
        {ID_FMT_FLOAT_MSRF, {QStringLiteral("F.M"), QStringLiteral("FM")}},
        {ID_FMT_FLOAT_LSRF, {QStringLiteral("F.L"), QStringLiteral("FL")}},
        {ID_FMT_DOUBLE_MSRF, {QStringLiteral("D.M"), QStringLiteral("DM")}},
        {ID_FMT_DOUBLE_LSRF, {QStringLiteral("D.L"), QStringLiteral("DL")}},
    };
    for (const FormatEntry& f : kFormats) {
        const auto& [text, tip] = formatTexts.at(f.id);
        QAction* a = Add(f.id, text, [this, format = f.format] { OnDisplayFormat(format); });
        a->setCheckable(true);
        if (!tip.isEmpty()) {
            a->setToolTip(tip);
            a->setStatusTip(tip);
        }
        if (const auto it = barTexts.find(f.id); it != barTexts.end())
            a->setIcon(Label(it->second.first, it->second.second));
    }
    for (const FormatEntry& f : kOrderFormats) {
        const FormatInfo* info = FindFormat(f.format);
        QAction* a = Add(f.id, tr(info->menuText), [this, format = f.format] { OnDisplayFormat(format); });
        a->setCheckable(true);
        a->setStatusTip(QString::fromLatin1(info->name));
    }
    Add(ID_HEX_ADDRESSES, tr("Hex &Addresses"), [this] { OnHexAddresses(); })->setCheckable(true);
    Add(ID_FORCE_COILS, tr("Force &Coils"), [this] { RunWrite(&CScanWrites::ForceCoils); });
    Add(ID_PRESET_REGS, tr("Preset &Regs"), [this] { RunWrite(&CScanWrites::PresetRegs); });
    Add(ID_MASK_WRITE, tr("&Mask Write"), [this] { RunWrite(&CScanWrites::MaskWrite); });
    Add(ID_USER_MSG, tr("&User Msg"), [this] { RunScripts(&CScanScripts::UserMsg); });
    Add(ID_RUN_SCRIPT, tr("Run &Script"), [this] { RunScripts(&CScanScripts::RunScript); });
    Add(ID_TEXT_CAPTURE, tr("&Text Capture"), [this] { RunCapture(&CaptureCommands::StartCapture); });
    Add(ID_CAPTURE_OFF, tr("Capture O&ff"), [this] { RunCapture(&CaptureCommands::StopCapture); });
    Add(ID_RESET_CTRS, tr("&Reset Ctrs"), [this] { OnResetCounters(); });

    Add(ID_EXPORT_TRAFFIC, tr("E&xport Traffic Data"), [this] { RunCapture(&CaptureCommands::ExportTraffic); });
    Add(ID_COLOR_BACKGROUND, tr("&Background"), [this] { OnColor(ID_COLOR_BACKGROUND); });
    Add(ID_COLOR_FOREGROUND, tr("&Foreground"), [this] { OnColor(ID_COLOR_FOREGROUND); });
    Add(ID_COLOR_STATUS, tr("&Status"), [this] { OnColor(ID_COLOR_STATUS); });
    Add(ID_CONFIG_FONT, tr("&Font"), [this] { OnFont(); });

    Add(ID_WINDOW_CASCADE, tr("&Cascade"), [this] { mdiArea->cascadeSubWindows(); });
    Add(ID_WINDOW_TILE_HORZ, tr("&Tile"), [this] { TileLayout::Tile(*mdiArea); });
    Add(ID_WINDOW_ARRANGE, tr("&Arrange Icons"), [this] { OnArrangeIcons(); });
    for (int i = 0; i < kRecentFiles; ++i) {
        QAction* a = Add(ID_FILE_MRU_FILE1 + i, QString());
        connect(a, &QAction::triggered, this, [this, a] {
            core.formMode = 0;
            OpenDocumentFile(a->property("path").toString());
        });
        recentActions << a;
    }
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

    setupMenu = menuBar()->addMenu(tr("&Setup"));
    setupMenu->addAction(actions[ID_VIEW_DEFINITION]);
    AddLazyMenu(setupMenu, tr("Display &Options"), [this](QMenu* options) {
        options->addAction(actions[ID_SHOW_DATA]);
        options->addAction(actions[ID_SHOW_TRAFFIC]);
        options->addSeparator();
        for (int id : {ID_FMT_BINARY, ID_FMT_HEX, ID_FMT_UNSIGNED, ID_FMT_INTEGER})
            options->addAction(actions[id]);
        // Each kind's submenu: the historical two orders, then the byte orders after them.
        const auto orders = [&](const QString& title, std::vector<int> ids, std::initializer_list<int> codes) {
            for (int code : codes)
                ids.push_back(ID_FMT_ORDER_BASE + code);
            AddLazyMenu(options, title, [this, ids](QMenu* sub) {
                for (int id : ids)
                    sub->addAction(actions[id]);
            });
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
    });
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
    auto* statusToggle = Add(ID_VIEW_STATUS_BAR, tr("&Status Bar"));
    statusToggle->setCheckable(true);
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

void CMainFrame::AddLazyMenu(QMenu* parent, const QString& title, std::function<void(QMenu*)> fill)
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
}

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

QList<CChildFrame*> CMainFrame::Frames() const
{
    QList<CChildFrame*> frames;
    for (QMdiSubWindow* w : mdiArea->subWindowList(QMdiArea::CreationOrder))
        if (auto* f = qobject_cast<CChildFrame*>(w))
            frames << f;
    return frames;
}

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
    const CConnect* c = core.FindConnection(doc.connectionName);
    return c && IsWide32Mode(c->settings.mode);
}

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
        polls += doc->pollCount;
        responses += doc->responseCount;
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
    const CConnect* c = doc ? core.FindConnection(doc->connectionName) : nullptr;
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

void CMainFrame::UpdateCommandUi()
{
    const CKestrov64Doc* doc = ActiveDocument();
    const bool haveDoc = doc != nullptr;
    const bool scanDoc = haveDoc && !doc->isForm;
    // Without a document the menu bar is the short one: no Setup and no Window.
    setupMenu->menuAction()->setVisible(haveDoc);
    windowMenu->menuAction()->setVisible(haveDoc);
    for (int id :
         {ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_PRINT_DOC, ID_FILE_PRINT_PREVIEW, ID_EXPORT_TRAFFIC})
        actions[id]->setVisible(haveDoc);
    for (int id :
         {ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_VIEW_DEFINITION, ID_COLOR_BACKGROUND, ID_COLOR_FOREGROUND,
          ID_COLOR_STATUS, ID_CONFIG_FONT, ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_ARRANGE})
        actions[id]->setEnabled(haveDoc);
    for (int id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE})
        actions[id]->setEnabled(false);
    const bool formShown = ActiveFrame() && ActiveFrame()->FormView();
    for (int id : {ID_FILE_PRINT_DOC, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW})
        actions[id]->setEnabled(formShown || ScanPrinting::CanPrint(doc));
    actions[ID_EXPORT_PCAPNG]->setVisible(haveDoc);
    actions[ID_EXPORT_PCAPNG]->setEnabled(scanDoc);

    const CCustomView* form = ActiveFrame() ? ActiveFrame()->FormView() : nullptr;
    actions[ID_FILE_LOCK]->setEnabled(form && form->CanLock());
    actions[ID_FILE_UNLOCK]->setEnabled(form && form->CanUnLock());

    actions[ID_QUICK_CONNECT]->setEnabled(core.connections.empty());
    actions[ID_AUTOSTART_ENABLE]->setEnabled(core.autoStartEnabled == 0);
    actions[ID_AUTOSTART_DISABLE]->setEnabled(core.autoStartEnabled == 1);
    actions[ID_SAVE_CONFIG]->setEnabled(!core.documents.empty());

    actions[ID_SHOW_DATA]->setEnabled(scanDoc);
    actions[ID_SHOW_DATA]->setChecked(scanDoc && doc->showTraffic == 0);
    actions[ID_SHOW_TRAFFIC]->setEnabled(scanDoc);
    actions[ID_SHOW_TRAFFIC]->setChecked(scanDoc && doc->showTraffic == 1);
    actions[ID_HEX_ADDRESSES]->setEnabled(scanDoc);
    actions[ID_HEX_ADDRESSES]->setChecked(scanDoc && doc->hexAddresses != 0);
    const bool wide = scanDoc && Wide32(*doc);
    const auto showFormat = [&](const FormatEntry& f) {
        const bool always =
            f.format == DisplayFormat::Unsigned || f.format == DisplayFormat::Integer || f.format == DisplayFormat::Hex;
        const bool enabled = scanDoc && (always || !wide);
        actions[f.id]->setEnabled(enabled);
        actions[f.id]->setChecked(enabled && doc->displayFormat == f.format);
    };
    std::for_each(kFormats.begin(), kFormats.end(), showFormat);
    std::for_each(kOrderFormats.begin(), kOrderFormats.end(), showFormat);
    actions[ID_VIEW_STATUS_BAR]->setChecked(statusBar()->isVisibleTo(this));
    const bool haveView = scanDoc && doc->scanView;
    actions[ID_TEXT_CAPTURE]->setEnabled(haveView && !doc->captureOn);
    actions[ID_CAPTURE_OFF]->setEnabled(haveView && doc->captureOn);
    actions[ID_EXPORT_TRAFFIC]->setEnabled(haveView);
    const bool canWrite = scanDoc && core.IsConnectionOpen(doc->connectionName);
    for (int id : kWriteCommands)
        actions[id]->setEnabled(canWrite);
    for (int id : {ID_USER_MSG, ID_RUN_SCRIPT})
        actions[id]->setEnabled(canWrite);
}

void CMainFrame::RunScripts(void (CScanScripts::*command)())
{
    UpdateCommandUi();
    const CChildFrame* f = ActiveFrame();
    if (!f || !actions[ID_USER_MSG]->isEnabled())
        return;
    if (CScanScripts* scripts = CScanScripts::Of(f->ScanView()))
        (scripts->*command)();
}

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
    if (!f || !actions[ID_FORCE_COILS]->isEnabled())
        return;
    if (CScanWrites* writes = CScanWrites::Of(f->ScanView()))
        (writes->*command)();
}

// --- documents -------------------------------------------------------------

bool CMainFrame::OpenFile(const QString& path)
{
    switch (DesktopFile::KindOf(path)) {
    case DesktopFile::Kind::Configuration: RestoreConfiguration(path); return true;
    case DesktopFile::Kind::Pattern:
        UpdateCommandUi();
        if (!actions[ID_PRESET_REGS]->isEnabled()) {
            DataExchange::ShowMessage(this, QStringLiteral("A register pattern is written from the Preset Regs editor "
                                                           "of a scan window. Open a scan window on the device's "
                                                           "holding registers, with its connection open, then open "
                                                           "the pattern again.\n\n") +
                                                QDir::toNativeSeparators(path));
            return true;
        }
        CBlockEditor::SetPendingPattern(path);
        RunWrite(&CScanWrites::PresetRegs);
        CBlockEditor::SetPendingPattern({});
        return true;
    case DesktopFile::Kind::Document: break;
    }
    return OpenDocumentFile(path) != nullptr;
}

CChildFrame* CMainFrame::NewDocument()
{
    auto doc = std::make_unique<CKestrov64Doc>(core);
    doc->InitNew(QStringLiteral("Kestrov64%1").arg(++untitledCount));
    return AdoptDocument(std::move(doc));
}

CChildFrame* CMainFrame::AdoptDocument(std::unique_ptr<CKestrov64Doc> doc)
{
    auto* frame = new CChildFrame(std::move(doc));
    frame->SetCloseGuard([this](CChildFrame* f) { return AskToSave(f); });
    mdiArea->addSubWindow(frame);
    const QSize area = mdiArea->viewport()->size();
    frame->resize(std::max(480, area.width() * 3 / 4), std::max(360, area.height() * 3 / 4));
    frame->show();
    mdiArea->setActiveSubWindow(frame);
    return frame;
}

void CMainFrame::OnFileNew()
{
    NewDocument();
}

QString CMainFrame::Choose(FileChoice::Type type, const QString& caption, const QString& suggestion, bool save)
{
    QSettings profile(QStringLiteral("Orvanti"), kAppTitle);
    const QString initial = FileChoice::InitialPath(type, profile, suggestion);
    QString path;
    if (Chooser()) {
        path = Chooser()(this, caption, initial, save);
    } else {
        QFileDialog dialog(this, caption);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setNameFilter(FileChoice::Filter(type));
        // The dialog adds the extension itself, so that its overwrite question
        // is about the file that will be written.
        if (save)
            dialog.setDefaultSuffix(FileChoice::Extension(type).mid(1));
        const QFileInfo start(initial);
        if (start.isDir()) {
            dialog.setDirectory(initial);
        } else {
            dialog.setDirectory(start.absolutePath());
            dialog.selectFile(start.fileName());
        }
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    if (path.isEmpty())
        return path;
    FileChoice::Remember(type, profile, path);
    return save ? FileChoice::WithExtension(type, path) : path;
}

void CMainFrame::OnFileOpen()
{
    const QString path = Choose(FileChoice::Type::Document, tr("Open"), QString(), false);
    if (!path.isEmpty())
        OpenDocumentFile(path);
}

CChildFrame* CMainFrame::OpenDocumentFile(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    const QString canonical = QFileInfo(path).absoluteFilePath();
    for (CChildFrame* f : Frames()) {
        if (!f->path.isEmpty() && QFileInfo(f->path).absoluteFilePath() == canonical) {
            mdiArea->setActiveSubWindow(f);
            return f;
        }
    }
    auto doc = std::make_unique<CKestrov64Doc>(core);
    QString error;
    if (!DocumentFile::Load(path, *doc, &error)) {
        DataExchange::ShowMessage(this, error.isEmpty() ? DocumentFile::kOpenError : error);
        return nullptr;
    }
    auto* frame = new CChildFrame(std::move(doc));
    frame->path = canonical;
    frame->SetCloseGuard([this](CChildFrame* f) { return AskToSave(f); });
    mdiArea->addSubWindow(frame);
    const QSize area = mdiArea->viewport()->size();
    frame->resize(std::max(480, area.width() * 3 / 4), std::max(360, area.height() * 3 / 4));
    frame->show();
    frame->ApplyPlacement();
    mdiArea->setActiveSubWindow(frame);
    AddRecentFile(canonical);
    if (frame->Document()->captureRestartWanted) {
        if (captureRestarts_)
            captureRestarts_->push_back(frame->ScanView());
        else
            CaptureCommands::OfferRestart(this, {frame->ScanView()});
    }
    return frame;
}

bool CMainFrame::SaveDocument(CChildFrame* frame, bool saveAs)
{
    if (!frame)
        return false;
    QString path = frame->path;
    if (saveAs || path.isEmpty()) {
        const QString suggestion = path.isEmpty() ? frame->Document()->baseTitle : path;
        path = Choose(FileChoice::Type::Document, tr("Save As"), suggestion, true);
        if (path.isEmpty())
            return false;
    }
    frame->StorePlacement();
    QString error, detail;
    if (!DocumentFile::Save(path, *frame->Document(), &error, &detail)) {
        DataExchange::ShowMessage(this, WithDetail(error.isEmpty() ? DocumentFile::kSaveError : error, detail));
        return false;
    }
    if (frame->path != path) {
        frame->path = QFileInfo(path).absoluteFilePath();
        frame->Document()->SetBaseTitle(QFileInfo(path).fileName());
    }
    frame->SetModified(false);
    AddRecentFile(frame->path);
    return true;
}

void CMainFrame::OnFileSave(bool saveAs)
{
    SaveDocument(ActiveFrame(), saveAs);
}

bool CMainFrame::AskToSave(CChildFrame* frame)
{
    const QString text = tr("Save changes to %1?").arg(frame->Document()->baseTitle);
    const int answer = Prompt() ? Prompt()(this, text)
                                : QMessageBox::question(this, kAppTitle, text,
                                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Yes)
        return SaveDocument(frame, false);
    return true;
}

bool CMainFrame::CloseAllDocuments()
{
    for (CChildFrame* f : Frames())
        if (!f->close())
            return false;
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!CloseAllDocuments()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void CMainFrame::AddRecentFile(const QString& path)
{
    QSettings settings(QStringLiteral("Orvanti"), kAppTitle);
    QStringList files;
    for (int i = 1; i <= kRecentFiles; ++i) {
        const QString f = settings.value(kRecentSection + QStringLiteral("/File%1").arg(i)).toString();
        if (!f.isEmpty() && f != path)
            files << f;
    }
    files.prepend(path);
    for (int i = 0; i < kRecentFiles; ++i)
        settings.setValue(kRecentSection + QStringLiteral("/File%1").arg(i + 1),
                          i < files.size() ? files[i] : QString());
    RefreshRecentMenu();
}

void CMainFrame::RefreshRecentMenu()
{
    QSettings settings(QStringLiteral("Orvanti"), kAppTitle);
    bool any = false;
    for (int i = 0; i < kRecentFiles; ++i) {
        const QString f = settings.value(kRecentSection + QStringLiteral("/File%1").arg(i + 1)).toString();
        QAction* a = recentActions[i];
        a->setVisible(!f.isEmpty());
        // An "&" in a file name is text, not a mnemonic.
        a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(
            QFileInfo(f).fileName().replace(QLatin1Char('&'), QStringLiteral("&&"))));
        a->setToolTip(f);
        a->setStatusTip(f);
        a->setProperty("path", f);
        any = any || !f.isEmpty();
    }
    recentSeparator->setVisible(any);
}

void CMainFrame::RefreshWindowMenu()
{
    for (QAction* a : windowListActions)
        delete a;
    windowListActions.clear();
    const QList<CChildFrame*> frames = Frames();
    if (frames.isEmpty())
        return;
    windowListActions << windowMenu->addSeparator();
    int n = 0;
    for (CChildFrame* f : frames) {
        // Keys 1 to 9 pick the first nine windows; an "&" in a title is text.
        QString title = f->windowTitle().replace(QLatin1Char('&'), QStringLiteral("&&"));
        ++n;
        QAction* a = windowMenu->addAction(n <= 9 ? QStringLiteral("&%1 %2").arg(n).arg(title)
                                                  : QStringLiteral("%1 %2").arg(n).arg(title));
        a->setCheckable(true);
        a->setChecked(f == ActiveFrame());
        connect(a, &QAction::triggered, this, [this, f] { mdiArea->setActiveSubWindow(f); });
        windowListActions << a;
    }
}

void CMainFrame::OnArrangeIcons()
{
    // Minimised windows line up along the bottom edge, left to right.
    int x = 0;
    const int bottom = mdiArea->viewport()->height();
    for (CChildFrame* f : Frames()) {
        if (!f->isMinimized())
            continue;
        f->move(x, bottom - f->height());
        x += f->width();
    }
}

void CMainFrame::OnPrint(bool preview)
{
    UpdateCommandUi();
    const CChildFrame* f = ActiveFrame();
    if (!f)
        return;
    if (!printer)
        printer = std::make_unique<QPrinter>();
    if (const CCustomView* form = f->FormView()) {
        // A form prints itself, scaled to the page, in its background colour.
        QPointer<const CCustomView> target(form);
        const auto draw = [target](QPrinter& p) {
            if (target)
                target->Print(p);
        };
        if (preview)
            ScanPrinting::PreviewWith(*printer, this, draw);
        else
            ScanPrinting::PrintWith(*printer, this, draw);
        return;
    }
    if (!f->ScanView() || !ScanPrinting::CanPrint(f->Document()))
        return;
    if (preview)
        ScanPrinting::Preview(*f->ScanView(), *printer, this);
    else
        ScanPrinting::Print(*f->ScanView(), *printer, this);
}

void CMainFrame::OnExportPcapng()
{
    CKestrov64Doc* doc = ActiveDocument();
    if (!doc || doc->isForm)
        return;
    const QString caption = tr("Export Traffic as pcapng");
    const QString suggestion = doc->baseTitle + QStringLiteral(".pcapng");
    QString path = Chooser() ? Chooser()(this, caption, suggestion, true)
                             : QFileDialog::getSaveFileName(this, caption, suggestion,
                                                            tr("pcapng captures (*.pcapng);;All files (*)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pcapng");
    QString detail;
    if (!TrafficPcapng::Save(path, doc->frames, &detail))
        DataExchange::ShowMessage(this, WithDetail(tr("The traffic could not be exported."), detail));
}

void CMainFrame::OnPrintSetup()
{
    if (!printer)
        printer = std::make_unique<QPrinter>();
    QPageSetupDialog dialog(printer.get(), this);
    dialog.exec();
}

// --- connections -----------------------------------------------------------

void CMainFrame::OnConnect()
{
    QStringList lineNames;
    const int32_t lines = NumberOfLineDevices();
    for (int32_t i = 0; i < lines; ++i) {
        char name[64] = {};
        GetLineDeviceName(i, name);
        lineNames << QString::fromLatin1(name);
    }
    ConnectDlgValues v = core.ConnectPreset(lines);
    v.connections = CConnectDlg::BuildConnectionList(lineNames);
    CConnectDlg dialog(v, this);
    dialog.SetAddressCheck(&CConnectCommand::AddressProblem);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The secure handshake runs before the call returns.
    const bool secure = dialog.Values().selected == 1;
    if (secure)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    core.Connect(dialog.Values());
    if (secure)
        QApplication::restoreOverrideCursor();
}

void CMainFrame::OnQuickConnect()
{
    if (!core.connections.empty())
        return;
    core.QuickConnect();
}

void CMainFrame::OnDisconnect()
{
    QList<QByteArray> names;
    QStringList descriptions;
    for (const auto& c : core.connections) {
        names << c->settings.name;
        descriptions << CLinkHub::Describe(c->settings);
    }
    CDisconnectDlg dialog(names, this, descriptions);
    if (dialog.exec() == QDialog::Accepted && !dialog.Chosen().isEmpty())
        core.DisconnectByName(dialog.Chosen());
    // Every window shows 266 until its next reply, closed connection or not.
    for (CKestrov64Doc* doc : std::vector<CKestrov64Doc*>(core.documents))
        doc->ShowNotConnected();
    core.connectionText.clear();
}

void CMainFrame::OnDialStarted(qint64 callHandle, const QByteArray& number)
{
    auto* dialog = new CConnStatus(number, this);
    statusDialog = dialog;
    const int result = dialog->exec();
    delete dialog;
    if (result == QDialog::Accepted) {
        AbortTheCall(callHandle);
        core.connectionText.clear();
    }
}

void CMainFrame::OnLinkEvent()
{
    // Any link event ends the wait for a call.
    if (statusDialog)
        statusDialog->reject();
}

// --- configuration files -----------------------------------------------------

void CMainFrame::OnAutoStartEnable()
{
    if (core.autoStartEnabled)
        return;
    CAutoStartPath dialog(
        QString::fromLocal8Bit(core.autoStartPath),
        [this](QWidget*) { return Choose(FileChoice::Type::Configuration, tr("Open"), QString(), false); }, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    core.autoStartPath = dialog.Path().toLocal8Bit();
    core.autoStartEnabled = 1;
}

void CMainFrame::OnAutoStartDisable()
{
    core.autoStartEnabled = 0;
}

void CMainFrame::OnSaveConfig()
{
    if (core.documents.empty())
        return;
    const QString path = Choose(FileChoice::Type::Configuration, tr("Save As"), QString(), true);
    if (!path.isEmpty())
        SaveConfiguration(path);
}

bool CMainFrame::SaveConfiguration(const QString& path)
{
    // The configuration file is created first; the documents are saved only
    // once it exists. The bars are out of the way while they are saved (a
    // Save As dialog may come up for each) and come back afterwards.
    const bool toolbarShown = mainToolBar->isVisible();
    const bool displayShown = displayBar->isVisible();
    const auto saveDocuments = [&] {
        mainToolBar->hide();
        displayBar->hide();
        std::vector<ConfigurationFile::DocumentEntry> entries;
        for (CChildFrame* f : Frames()) {
            f->SetModified(true);
            SaveDocument(f, false);
            entries.push_back({f->Document()->isForm, f->IsModified() ? QString() : f->path});
        }
        return entries;
    };
    QString error, detail;
    const bool ok = ConfigurationFile::Save(path, saveDocuments, core, &error, &detail);
    mainToolBar->setVisible(toolbarShown);
    displayBar->setVisible(displayShown);
    if (!ok)
        DataExchange::ShowMessage(this, WithDetail(ConfigurationFile::kCreateError, detail));
    return ok;
}

void CMainFrame::OnRestoreNow()
{
    const QString path = Choose(FileChoice::Type::Configuration, tr("Open"), QString(), false);
    if (!path.isEmpty())
        RestoreConfiguration(path);
}

void CMainFrame::RestoreConfiguration(const QString& path)
{
    {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly)) {
            DataExchange::ShowMessage(this, ConfigurationFile::kOpenError);
            return;
        }
    }
    if (!CloseAllDocuments())
        return;
    // One question for every document of the configuration that was saved capturing.
    QList<QPointer<CKestrov64View>> restarts;
    captureRestarts_ = &restarts;
    ConfigurationFile::Restore(path, core, [this](const ConfigurationFile::DocumentEntry& entry) {
        if (entry.path.isEmpty())
            return false;
        return OpenDocumentFile(entry.path) != nullptr;
    });
    captureRestarts_ = nullptr;
    QList<CKestrov64View*> views;
    for (const QPointer<CKestrov64View>& v : restarts)
        if (v)
            views << v.data();
    CaptureCommands::OfferRestart(this, views);
}

void CMainFrame::RestoreAutoStart()
{
    if (core.autoStartEnabled == 1)
        RestoreConfiguration(QString::fromLocal8Bit(core.autoStartPath));
}

// --- document commands -------------------------------------------------------

void CMainFrame::OnViewDefinition()
{
    CChildFrame* f = ActiveFrame();
    if (!f)
        return;
    QList<QByteArray> names;
    for (const auto& c : core.connections)
        names << c->settings.name;
    if (CArrayDlg::Edit(this, *f->Document(), names))
        f->SetModified(true);
}

void CMainFrame::OnResetCounters()
{
    for (CKestrov64Doc* doc : std::vector<CKestrov64Doc*>(core.documents))
        doc->ResetCounters();
}

void CMainFrame::OnDisplayOption(int32_t DisplayDefaults::*field, int32_t value)
{
    CKestrov64Doc* doc = ActiveDocument();
    if (!doc)
        return;
    DisplayDefaults display = doc->Display();
    display.*field = value;
    doc->ApplyDisplay(display);
    core.displayDefaults.*field = value; // the next new window starts with it
    emit doc->updateViews(CKestrov64Doc::HintDisplay);
}

void CMainFrame::OnDisplayFormat(int format)
{
    OnDisplayOption(&DisplayDefaults::displayFormat, format);
}

void CMainFrame::OnShowTraffic(int showTraffic)
{
    OnDisplayOption(&DisplayDefaults::showTraffic, showTraffic);
}

void CMainFrame::OnHexAddresses()
{
    if (const CKestrov64Doc* doc = ActiveDocument())
        OnDisplayOption(&DisplayDefaults::hexAddresses, doc->hexAddresses ? 0 : 1);
}

void CMainFrame::OnColor(int id)
{
    CChildFrame* f = ActiveFrame();
    if (!f)
        return;
    CKestrov64Doc* doc = f->Document();
    ColorRef* field = id == ID_COLOR_BACKGROUND   ? &doc->backgroundColor
                      : id == ID_COLOR_FOREGROUND ? &doc->foregroundColor
                                                  : &doc->statusColor;
    ColorRef* fallback = id == ID_COLOR_BACKGROUND   ? &core.displayDefaults.background
                         : id == ID_COLOR_FOREGROUND ? &core.displayDefaults.foreground
                                                     : &core.displayDefaults.status;
    const QColor chosen = QColorDialog::getColor(field->ToQColor(), this);
    if (!chosen.isValid())
        return;
    *field = ColorRef::FromQColor(chosen);
    *fallback = *field;
    f->SetModified(true);
    emit doc->updateViews(CKestrov64Doc::HintColor);
}

void CMainFrame::OnFont()
{
    CKestrov64Doc* doc = ActiveDocument();
    if (!doc)
        return;
    // The dialog starts from the font the grid is drawn with; OK without a
    // change keeps the stored font as it is.
    const QFont initial = FontChoice::DialogFont(doc->displayFont);
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, this, tr("Font"));
    if (!ok)
        return;
    doc->displayFont = FontChoice::Chosen(doc->displayFont, initial, font);
    core.displayDefaults.font = doc->displayFont;
    emit doc->updateViews(CKestrov64Doc::HintFont);
}

void CMainFrame::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == automationTimer.timerId())
        CKestrov64Doc::ServiceAll(core);
    else
        QMainWindow::timerEvent(event);
}
