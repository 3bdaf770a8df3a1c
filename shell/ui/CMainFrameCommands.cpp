// The main frame's commands: one row each (text, keys, icon, handler and the
// rules that enable, check and show it), made into actions once and set from
// one UiState at every update. A new command is a new row here and its place
// in a menu or bar.
#include "shell/ui/CMainFrame.h"

#include "forms/ui/CCustomView.h"
#include "link/CConnect.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ValueFormat.h"
#include "scan/ui/CaptureCommands.h"
#include "scan/ui/ScanPrinting.h"
#include "scripts/ui/CScanScripts.h"
#include "shell/ui/CAboutDlg.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CHelpCommands.h"
#include "shell/ui/TileLayout.h"
#include "shell/ui/ToolbarIcons.h"
#include "writes/ui/CScanWrites.h"

#include <algorithm>

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QStatusBar>

#include <array>

namespace {

// Turns a table of command rows into Qt actions and keeps their enabled, checked and visible state
// in step with the active window. CommandRows builds the table, taking the display formats partly
// from kFormats and partly from the format codes after it. CreateActions stores the table and
// makes one action per row, so it has to run before UpdateCommandUi, which finds the actions by
// id. CurrentUiState takes one snapshot of the active document, the connections and the status
// bar, and each rule is evaluated against that snapshot.
struct FormatEntry
{
    // Becomes the row's id, and through it the key of the action in the actions map, so it must
    // not occur in another row.
    int id;
    // Passed to OnDisplayFormat when the command runs, and compared with the document's current
    // format to decide the check mark.
    int format;
    const char* text;   // the menu entry
    const char* tip;    // tool and status tip, may be empty
    const char* bar;    // the display bar's button, empty: not on the bar
    const char* square; // the menu entry's square icon
};

// Menu and display-bar commands for the display format codes.
const std::array<FormatEntry, 12> kFormats{{
    {CMainFrame::ID_FMT_BINARY, DisplayFormat::Binary, "&Binary", "Binary", "Bin", "01"},
    {CMainFrame::ID_FMT_HEX, DisplayFormat::Hex, "He&x", "Hex", "Hex", "H"},
    {CMainFrame::ID_FMT_UNSIGNED, DisplayFormat::Unsigned, "Unsigned De&cimal", "Unsigned", "Uns", "U"},
    {CMainFrame::ID_FMT_INTEGER, DisplayFormat::Integer, "&Integer", "Integer", "Int", "\u00B1"},
    {CMainFrame::ID_FMT_LONG_LSRF, DisplayFormat::LongLsrf, "&Least Significant Register First", "", "", ""},
    {CMainFrame::ID_FMT_LONG_MSRF, DisplayFormat::LongMsrf, "&Most Significant Register First", "", "", ""},
    {CMainFrame::ID_FMT_FLOAT_LSRF, DisplayFormat::FloatLsrf, "&Least Significant Register First", "Float(LSRF)", "F.L",
     "FL"},
    {CMainFrame::ID_FMT_FLOAT_MSRF, DisplayFormat::FloatMsrf, "&Most Significant Register First", "Float(MSRF)", "F.M",
     "FM"},
    {CMainFrame::ID_FMT_DOUBLE_LSRF, DisplayFormat::DoubleLsrf, "&Least Significant Register First", "Double(LSRF)",
     "D.L", "DL"},
    {CMainFrame::ID_FMT_DOUBLE_MSRF, DisplayFormat::DoubleMsrf, "&Most Significant Register First", "Double(MSRF)",
     "D.M", "DM"},
    {CMainFrame::ID_FMT_ULONG_MSRF, DisplayFormat::ULongMsrf, "&Most Significant Register First", "", "", ""},
    {CMainFrame::ID_FMT_ULONG_LSRF, DisplayFormat::ULongLsrf, "&Least Significant Register First", "", "", ""},
}};

} // namespace

// The handlers capture this and hold copies of the loop values, so the rows stay usable after the
// call; CreateActions keeps them in a member of the same frame. A rule left out of a row is empty,
// and UpdateCommandUi then leaves that property of the action alone.
std::vector<CommandRow> CMainFrame::CommandRows()
{
    using namespace ToolbarIcons;
    using namespace CommandRules;
    // Sets form mode immediately before the wrapped command, at each trigger. The mode is held by
    // the DocumentManager and outlasts the command, so New and Open must each state the one they
    // need instead of relying on what ran last.
    const auto formMode = [this](bool mode, void (CMainFrame::*command)()) {
        return [this, mode, command] {
            documents.SetFormMode(mode);
            (this->*command)();
        };
    };
    // Looks up the active window when the command is triggered, not when the row is built. With no
    // window, or a window without a form view, the command does nothing.
    const auto form = [this](void (CCustomView::*command)()) {
        return [this, command] {
            if (CChildFrame* f = ActiveFrame(); f && f->FormView())
                (f->FormView()->*command)();
        };
    };
    // Designated initialisers have to follow the member order of CommandRow, so a field added to a
    // row goes in its declared place, not simply at the end.
    std::vector<CommandRow> rows{
        // File
        {.id = ID_FILE_NEW_SCAN, .text = tr("&New"), .handler = formMode(false, &CMainFrame::OnFileNew)},
        {.id = ID_FORM_CREATE, .text = tr("&Create"), .handler = formMode(true, &CMainFrame::OnFileNew)},
        {.id = ID_FORM_OPEN, .text = tr("&Open"), .handler = formMode(true, &CMainFrame::OnFileOpen)},
        {.id = ID_FILE_LOCK,
         .text = tr("&Lock"),
         .handler = form(&CCustomView::Lock),
         .enabled = [](const UiState& s) { return s.canLock; }},
        {.id = ID_FILE_UNLOCK,
         .text = tr("&UnLock"),
         .handler = form(&CCustomView::UnLock),
         .enabled = [](const UiState& s) { return s.canUnLock; }},
        {.id = ID_FILE_OPEN_SCAN, .text = tr("&Open..."), .handler = formMode(false, &CMainFrame::OnFileOpen)},
        {.id = ID_FILE_CLOSE,
         .text = tr("&Close"),
         .handler =
             [this] {
                 if (CChildFrame* f = ActiveFrame())
                     f->close();
             },
         .enabled = HaveDoc,
         .visible = HaveDoc},
        {.id = ID_FILE_SAVE,
         .text = tr("&Save"),
         .handler = [this] { OnFileSave(false); },
         .enabled = HaveDoc,
         .visible = HaveDoc,
         .shortcut = QKeySequence::Save,
         .icon = Make(Glyph::Save)},
        {.id = ID_FILE_SAVE_AS,
         .text = tr("Save &As..."),
         .handler = [this] { OnFileSave(true); },
         .enabled = HaveDoc,
         .visible = HaveDoc},
        {.id = ID_FILE_PRINT_DOC,
         .text = tr("&Print..."),
         .handler = [this] { OnPrint(false); },
         .enabled = CanPrint,
         .visible = HaveDoc,
         .shortcut = QKeySequence::Print},
        {.id = ID_FILE_PRINT_PREVIEW,
         .text = tr("Print Pre&view"),
         .handler = [this] { OnPrint(true); },
         .enabled = CanPrint,
         .visible = HaveDoc},
        {.id = ID_EXPORT_PCAPNG,
         .text = tr("Export Traffic as pcap&ng..."),
         .handler = [this] { OnExportPcapng(); },
         .enabled = ScanDoc,
         .visible = HaveDoc},
        {.id = ID_FILE_PRINT_SETUP, .text = tr("P&rint Setup..."), .handler = [this] { OnPrintSetup(); }},
        {.id = ID_APP_EXIT, .text = tr("E&xit"), .handler = [this] { close(); }},
        // The toolbar's New and Open, and Ctrl+N and Ctrl+O with them, are
        // File > New and File > Open: left in form mode by a Custom Form
        // command they would make forms, and open a scan document as an
        // empty form.
        {.id = ID_FILE_NEW,
         .text = tr("New"),
         .handler = [this] { actions[ID_FILE_NEW_SCAN]->trigger(); },
         .shortcut = QKeySequence::New,
         .keyOnFrame = true,
         .icon = Make(Glyph::New)},
        {.id = ID_FILE_OPEN,
         .text = tr("Open"),
         .handler = [this] { actions[ID_FILE_OPEN_SCAN]->trigger(); },
         .shortcut = QKeySequence::Open,
         .keyOnFrame = true,
         .icon = Make(Glyph::Open)},
        {.id = ID_EDIT_CUT, .text = tr("Cut"), .enabled = Never, .icon = Make(Glyph::Cut)},
        {.id = ID_EDIT_COPY, .text = tr("Copy"), .enabled = Never, .icon = Make(Glyph::Copy)},
        {.id = ID_EDIT_PASTE, .text = tr("Paste"), .enabled = Never, .icon = Make(Glyph::Paste)},
        {.id = ID_FILE_PRINT,
         .text = tr("Print"),
         .handler = [this] { OnPrint(false); },
         .enabled = CanPrint,
         .icon = Make(Glyph::Print)},
        {.id = ID_APP_ABOUT,
         .text = tr("&About Kestrov64..."),
         .handler = [this] { CAboutDlg(this).exec(); },
         .icon = Make(Glyph::About)},
        {.id = ID_CONTEXT_HELP,
         .text = tr("Help"),
         .handler = [this] { help->ShowContextHelp(); },
         .icon = Make(Glyph::ContextHelp)},
        {.id = ID_HELP_FINDER, .text = tr("&Help Topics"), .handler = [this] { help->ShowTopics(); }},

        // Connection
        {.id = ID_CONNECT, .text = tr("&Connect"), .handler = [this] { OnConnect(); }},
        {.id = ID_DISCONNECT, .text = tr("&Disconnect"), .handler = [this] { OnDisconnect(); }},
        {.id = ID_AUTOSTART_ENABLE,
         .text = tr("&Enable"),
         .handler = [this] { OnAutoStartEnable(); },
         .enabled = [](const UiState& s) { return s.autoStartEnabled == 0; }},
        {.id = ID_AUTOSTART_DISABLE,
         .text = tr("&Disable"),
         .handler = [this] { OnAutoStartDisable(); },
         .enabled = [](const UiState& s) { return s.autoStartEnabled == 1; }},
        {.id = ID_SAVE_CONFIG,
         .text = tr("&Save Config"),
         .handler = [this] { OnSaveConfig(); },
         .enabled = [](const UiState& s) { return s.anyDocuments; }},
        {.id = ID_RESTORE_NOW, .text = tr("&Restore Now"), .handler = [this] { OnRestoreNow(); }},
        {.id = ID_QUICK_CONNECT,
         .text = tr("&QuickConnect"),
         .handler = [this] { OnQuickConnect(); },
         .enabled = [](const UiState& s) { return s.noConnections; }},
        {.id = ID_DEVICE_SCAN,
         .text = tr("Device &Scan..."),
         .handler = [this] { OnDeviceScan(); },
         .enabled = [](const UiState& s) { return !s.noConnections; }},

        // Setup
        {.id = ID_VIEW_DEFINITION,
         .text = tr("&View Definition"),
         .handler = [this] { OnViewDefinition(); },
         .enabled = HaveDoc},
        {.id = ID_SHOW_DATA,
         .text = tr("Show &Data"),
         .handler = [this] { OnShowTraffic(0); },
         .enabled = ScanDoc,
         .checked = [](const UiState& s) { return s.scanDoc && s.showTraffic == 0; }},
        {.id = ID_SHOW_TRAFFIC,
         .text = tr("Show &Traffic"),
         .handler = [this] { OnShowTraffic(1); },
         .enabled = ScanDoc,
         .checked = [](const UiState& s) { return s.scanDoc && s.showTraffic == 1; }},
    };
    // Each table entry becomes one ordinary row, so the menu entry and the display bar button for
    // a format share one action and one set of rules.
    for (const FormatEntry& f : kFormats) {
        // The 16-bit formats also read a 32-bit wide register whole.
        const bool always =
            f.format == DisplayFormat::Unsigned || f.format == DisplayFormat::Integer || f.format == DisplayFormat::Hex;
        // For a scan document with wide32 set, Hex, Unsigned and Integer stay enabled and the
        // other nine entries are disabled. Without a scan document all twelve are.
        const auto enabled = [always](const UiState& s) { return s.scanDoc && (always || !s.wide32); };
        // The check rule asks the enable rule first, so a format the document cannot use is not
        // ticked even when its stored code matches: Binary stored in a wide32 document shows no
        // mark. An empty bar text gives a null icon, which CreateActions skips; the four long
        // formats are such entries.
        rows.push_back({.id = f.id,
                        .text = tr(f.text),
                        .handler = [this, format = f.format] { OnDisplayFormat(format); },
                        .enabled = enabled,
                        .checked = [enabled, format = f.format](
                                       const UiState& s) { return enabled(s) && s.displayFormat == format; },
                        .icon = *f.bar ? Label(QString::fromUtf8(f.bar), QString::fromUtf8(f.square)) : QIcon(),
                        .tip = QString::fromUtf8(f.tip)});
    }
    // The byte orders and kinds after the twelve: one command per code, its
    // tip the name engineers read it under; never on the display bar.
    for (int format = DisplayFormat::Count; format < DisplayFormat::AllCount; ++format) {
        // The result is read without a test below, so every code from Count up to but not
        // including AllCount needs an entry that FindFormat can return.
        const FormatInfo* info = FindFormat(format);
        // None of these codes has the exception made for the three 16-bit formats, so a wide32
        // document disables them all.
        const auto enabled = [](const UiState& s) { return s.scanDoc && !s.wide32; };
        // The id is computed from the code, so code 12 gets 33000 + 12 = 33012. A new format code
        // therefore needs no new enumerator, but the ids just above the base have to stay free for
        // this range.
        rows.push_back(
            {.id = ID_FMT_ORDER_BASE + format,
             .text = tr(info->menuText),
             .handler = [this, format] { OnDisplayFormat(format); },
             .enabled = enabled,
             .checked = [enabled, format](const UiState& s) { return enabled(s) && s.displayFormat == format; },
             .tip = QString::fromLatin1(info->name)});
    }
    // Stricter than ScanDoc: a scan document whose view is not set does not pass. Capture and
    // export commands take a view by reference, so a document alone is not enough for them.
    const auto haveView = [](const UiState& s) { return s.haveScanView; };
    // Holds no format rows, so it can be one plain list again; the loops above append to rows,
    // which is why the table is built in pieces.
    const std::vector<CommandRow> more{
        {.id = ID_HEX_ADDRESSES,
         .text = tr("Hex &Addresses"),
         .handler = [this] { OnHexAddresses(); },
         .enabled = ScanDoc,
         .checked = [](const UiState& s) { return s.scanDoc && s.hexAddresses != 0; }},
        {.id = ID_FORCE_COILS,
         .text = tr("Force &Coils"),
         .handler = [this] { RunWrite(&CScanWrites::ForceCoils); },
         .enabled = CanWrite},
        {.id = ID_PRESET_REGS,
         .text = tr("Preset &Regs"),
         .handler = [this] { RunWrite(&CScanWrites::PresetRegs); },
         .enabled = CanWrite},
        {.id = ID_MASK_WRITE,
         .text = tr("&Mask Write"),
         .handler = [this] { RunWrite(&CScanWrites::MaskWrite); },
         .enabled = CanWrite},
        {.id = ID_USER_MSG,
         .text = tr("&User Msg"),
         .handler = [this] { RunScripts(&CScanScripts::UserMsg); },
         .enabled = CanWrite},
        {.id = ID_RUN_SCRIPT,
         .text = tr("Run &Script"),
         .handler = [this] { RunScripts(&CScanScripts::RunScript); },
         .enabled = CanWrite},
        {.id = ID_TEXT_CAPTURE,
         .text = tr("&Text Capture"),
         .handler = [this] { RunCapture(&CaptureCommands::StartCapture); },
         .enabled = [](const UiState& s) { return s.haveScanView && !s.captureOn; }},
        {.id = ID_CAPTURE_OFF,
         .text = tr("Capture O&ff"),
         .handler = [this] { RunCapture(&CaptureCommands::StopCapture); },
         .enabled = [](const UiState& s) { return s.haveScanView && s.captureOn; }},
        {.id = ID_RESET_CTRS, .text = tr("&Reset Ctrs"), .handler = [this] { OnResetCounters(); }},

        // View
        {.id = ID_EXPORT_TRAFFIC,
         .text = tr("E&xport Traffic Data"),
         .handler = [this] { RunCapture(&CaptureCommands::ExportTraffic); },
         .enabled = haveView,
         .visible = HaveDoc},
        {.id = ID_COLOR_BACKGROUND,
         .text = tr("&Background"),
         .handler = [this] { OnColor(ID_COLOR_BACKGROUND); },
         .enabled = HaveDoc},
        {.id = ID_COLOR_FOREGROUND,
         .text = tr("&Foreground"),
         .handler = [this] { OnColor(ID_COLOR_FOREGROUND); },
         .enabled = HaveDoc},
        {.id = ID_COLOR_STATUS,
         .text = tr("&Status"),
         .handler = [this] { OnColor(ID_COLOR_STATUS); },
         .enabled = HaveDoc},
        {.id = ID_CONFIG_FONT, .text = tr("&Font"), .handler = [this] { OnFont(); }, .enabled = HaveDoc},
        // Its handler is the status bar's visibility, joined in CreateBars.
        {.id = ID_VIEW_STATUS_BAR,
         .text = tr("&Status Bar"),
         .checked = [](const UiState& s) { return s.statusBarShown; }},

        // Window
        {.id = ID_WINDOW_CASCADE,
         .text = tr("&Cascade"),
         .handler = [this] { mdiArea->cascadeSubWindows(); },
         .enabled = HaveDoc},
        {.id = ID_WINDOW_TILE_HORZ,
         .text = tr("&Tile"),
         .handler = [this] { TileLayout::Tile(*mdiArea); },
         .enabled = HaveDoc},
        {.id = ID_WINDOW_ARRANGE,
         .text = tr("&Arrange Icons"),
         .handler = [this] { OnArrangeIcons(); },
         .enabled = HaveDoc},
    };
    // Position in the table does not affect the update: actions are found by id and every rule
    // reads the same snapshot, so a new row may go in either list.
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// Runs once, before anything that looks up an action: UpdateCommandUi, OpenFile and the New and
// Open handlers read the actions map by id, and RefreshRecentMenu indexes recentActions.
void CMainFrame::CreateActions()
{
    // The rows are kept, not just consumed here, because UpdateCommandUi evaluates their rules
    // again at each update.
    commands = CommandRows();
    for (const CommandRow& row : commands) {
        // Two rows with one id would compete for a single map entry, and the later update would
        // set the state of the wrong command. The check exists in debug builds only.
        Q_ASSERT_X(!actions.count(row.id), "CMainFrame::CreateActions", "two command rows share an id");
        QAction* a = Add(row.id, row.text, row.handler);
        // Having a check rule is what makes an action checkable. Qt ignores setChecked on any
        // other action, so without this the marks set by UpdateCommandUi would not appear.
        a->setCheckable(bool(row.checked));
        if (!row.shortcut.isEmpty())
            a->setShortcut(row.shortcut);
        // Qt honours an action's shortcut only through a visible widget that holds the action.
        // Adding it to the frame keeps Ctrl+N and Ctrl+O working while the toolbar is hidden.
        if (row.keyOnFrame)
            addAction(a);
        if (!row.icon.isNull())
            a->setIcon(row.icon);
        // Without a tip of its own an action shows its text, stripped of the mnemonic mark, as the
        // tool tip.
        if (!row.tip.isEmpty()) {
            a->setToolTip(row.tip);
            a->setStatusTip(row.tip);
        }
    }
    // The recent-file actions are a fixed set of slots, made once without text; RefreshRecentMenu
    // later fills, shows or hides them. Their ids run upwards from ID_FILE_MRU_FILE1, so the first
    // slot is 57616 and the second 57617.
    for (int i = 0; i < kRecentFiles; ++i) {
        QAction* a = Add(ID_FILE_MRU_FILE1 + i, QString());
        // Connected here and not passed to Add, because the handler needs the action itself. It
        // reads the path when triggered, so a slot that has been given another file opens the
        // current one.
        connect(a, &QAction::triggered, this, [this, a] {
            // A recent file opens as File > Open would, even if the last command was a Custom Form
            // one.
            documents.SetFormMode(false);
            // toString yields a separate string, so the path stays valid while OpenDocumentFile
            // refreshes the recent menu and rewrites this property.
            OpenDocumentFile(a->property("path").toString());
        });
        // The position in this list is the slot number by which RefreshRecentMenu pairs actions
        // with files.
        recentActions << a;
    }
}

// Walks from the active window to its document and form view, carrying null along where there is
// none, so that each later field can be worked out without a window. Changes nothing, so it may be
// called at any time.
UiState CMainFrame::CurrentUiState() const
{
    UiState s;
    const CChildFrame* frame = ActiveFrame();
    const CKestrov64Doc* doc = frame ? frame->Document() : nullptr;
    const CCustomView* form = frame ? frame->FormView() : nullptr;
    s.haveDoc = doc != nullptr;
    // Implies haveDoc, and haveScanView and canWrite imply scanDoc in turn. The rules lean on this
    // chain and test only the narrowest condition they need.
    s.scanDoc = s.haveDoc && !doc->isForm;
    s.haveScanView = s.scanDoc && doc->scanView;
    s.formShown = form != nullptr;
    s.canLock = form && form->CanLock();
    s.canUnLock = form && form->CanUnLock();
    // A shown form can be printed whatever its document holds. Otherwise CanPrint decides, and it
    // is handed a null document when no window is active.
    s.canPrint = s.formShown || ScanPrinting::CanPrint(doc);
    // The scanDoc test comes first because it also guarantees that doc is not null; the same holds
    // for canWrite below.
    s.wide32 = s.scanDoc && Wide32(*doc);
    s.canWrite = s.scanDoc && core.IsConnectionOpen(doc->ConnectionName());
    // For a form or no window these fields keep their initial values, so a rule that reads one has
    // to test scanDoc or haveScanView first, as the rows do.
    if (s.scanDoc) {
        s.captureOn = doc->CaptureSetup().On() != 0;
        s.showTraffic = doc->Display().ShowTraffic();
        s.hexAddresses = doc->Display().HexAddresses();
        s.displayFormat = doc->Display().Format();
    }
    s.noConnections = core.connections.empty();
    s.autoStartEnabled = core.autoStartEnabled;
    s.anyDocuments = !core.documents.empty();
    // isVisibleTo ignores whether the frame itself is on screen, so the check mark is right even
    // before the window is first shown.
    s.statusBarShown = statusBar()->isVisibleTo(this);
    return s;
}

// Besides the idle step, OpenFile and OnPrint call this so that they act on the present state and
// not on that of the last update.
void CMainFrame::UpdateCommandUi()
{
    // One snapshot serves all the rows, so changes made to actions during the loop cannot alter
    // the outcome of later rules.
    const UiState s = CurrentUiState();
    // Without a document the menu bar is the short one: no Setup and no Window.
    setupMenu->menuAction()->setVisible(s.haveDoc);
    windowMenu->menuAction()->setVisible(s.haveDoc);
    for (const CommandRow& row : commands) {
        QAction* a = actions[row.id];
        if (row.visible)
            a->setVisible(row.visible(s));
        if (row.enabled)
            a->setEnabled(row.enabled(s));
        // setChecked can emit toggled but not triggered, so refreshing a mark does not run a
        // handler connected to triggered.
        if (row.checked)
            a->setChecked(row.checked(s));
    }
    // Must follow the loop above, since it reads the enabled state just set there. One enabled
    // command is enough to open the submenu; an empty id list disables it.
    for (const auto& [entry, ids] : submenuCommands)
        entry->setEnabled(std::any_of(ids.begin(), ids.end(), [this](int id) { return actions[id]->isEnabled(); }));
}
