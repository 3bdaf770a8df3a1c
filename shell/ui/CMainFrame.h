#pragma once

#include "scan/CAppCore.h"
#include "shell/DocumentManager.h"
#include "shell/FileChoice.h"
#include "shell/ProfileStore.h"
#include "shell/ui/CommandTable.h"

#include <QBasicTimer>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

class CChildFrame;
class CConnStatus;
class CHelpCommands;
class CKestrov64Doc;
class CKestrov64View;
class CScanWrites;
class CScanScripts;
class QAction;
class QDialog;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QToolBar;

// The multiple-document frame: menus, the main toolbar, the display bar, the
// status bar with its three panes, and the commands of the connections, the
// configuration files and the display options. It owns the application core
// (connections, last connection settings, display defaults) and every
// document window.
class CMainFrame : public QMainWindow
{
    Q_OBJECT

public:
    // Command ids, as the menus and bars of the original resources number them.
    enum Command : int
    {
        ID_FILE_NEW_SCAN = 32771,
        ID_FORM_CREATE = 32772,
        ID_FORM_OPEN = 32773,
        ID_CONNECT = 32775,
        ID_DISCONNECT = 32776,
        ID_AUTOSTART_ENABLE = 32777,
        ID_AUTOSTART_DISABLE = 32778,
        ID_SAVE_CONFIG = 32779,
        ID_RESTORE_NOW = 32780,
        ID_QUICK_CONNECT = 32781,
        ID_VIEW_DISPLAY_BAR = 32782,
        ID_FILE_LOCK = 32783,
        ID_FILE_UNLOCK = 32784,
        ID_FILE_OPEN_SCAN = 32785,
        ID_FILE_PRINT_DOC = 32786,
        ID_VIEW_DEFINITION = 32787,
        ID_SHOW_DATA = 32788,
        ID_SHOW_TRAFFIC = 32789,
        ID_FMT_BINARY = 32790,
        ID_FMT_HEX = 32791,
        ID_FMT_UNSIGNED = 32792,
        ID_FMT_INTEGER = 32793,
        ID_FMT_LONG_LSRF = 32794,
        ID_FMT_LONG_MSRF = 32795,
        ID_FMT_FLOAT_LSRF = 32796,
        ID_FMT_FLOAT_MSRF = 32797,
        ID_FMT_DOUBLE_LSRF = 32798,
        ID_FMT_DOUBLE_MSRF = 32799,
        ID_HEX_ADDRESSES = 32800,
        ID_FORCE_COILS = 32801,
        ID_PRESET_REGS = 32802,
        ID_MASK_WRITE = 32803,
        ID_USER_MSG = 32804,
        ID_RUN_SCRIPT = 32805,
        ID_TEXT_CAPTURE = 32806,
        ID_CAPTURE_OFF = 32808,
        ID_RESET_CTRS = 32809,
        ID_COLOR_BACKGROUND = 32810,
        ID_COLOR_FOREGROUND = 32811,
        ID_COLOR_STATUS = 32812,
        ID_CONFIG_FONT = 32813,
        ID_DISPLAY_BAR = 32814,
        ID_PANE_POLLS = 32815,
        ID_PANE_RESPS = 32816,
        ID_EXPORT_TRAFFIC = 32817,
        ID_FMT_ULONG_MSRF = 32818,
        ID_FMT_ULONG_LSRF = 32819,
        ID_FMT_ORDER_BASE = 33000, // + the code of each display format from 12 on
        ID_EXPORT_PCAPNG = 32820,
        ID_DEVICE_SCAN = 32900,
        ID_FILE_NEW = 57600,
        ID_FILE_OPEN = 57601,
        ID_FILE_CLOSE = 57602,
        ID_FILE_SAVE = 57603,
        ID_FILE_SAVE_AS = 57604,
        ID_FILE_PRINT_SETUP = 57606,
        ID_FILE_PRINT = 57607,
        ID_FILE_PRINT_PREVIEW = 57609,
        ID_FILE_MRU_FILE1 = 57616,
        ID_EDIT_COPY = 57634,
        ID_EDIT_CUT = 57635,
        ID_EDIT_PASTE = 57637,
        ID_WINDOW_ARRANGE = 57649,
        ID_WINDOW_CASCADE = 57650,
        ID_WINDOW_TILE_HORZ = 57651,
        ID_APP_ABOUT = 57664,
        ID_APP_EXIT = 57665,
        ID_HELP_FINDER = 57667,
        ID_CONTEXT_HELP = 57669,
        ID_VIEW_TOOLBAR = 59392,
        ID_VIEW_STATUS_BAR = 59393,
    };

    static constexpr int kRecentFiles = ProfileStore::kRecentFiles;

    // File dialogs: (parent, caption, initial path: folder and suggested name,
    // save?) -> path, empty when cancelled. Replaceable so tests can answer them.
    using FileChooser = std::function<QString(QWidget*, const QString&, const QString&, bool)>;
    static FileChooser SetFileChooser(FileChooser chooser);
    // "Save changes to ...?" -> QMessageBox::Yes, No or Cancel. Replaceable for tests.
    using SavePrompt = std::function<int(QWidget*, const QString&)>;
    static SavePrompt SetSavePrompt(SavePrompt prompt);

    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    CAppCore& Core() { return core; }
    QMdiArea* MdiArea() const { return mdiArea; }
    QAction* Action(int id) const;
    QMenu* Menu(const QString& title) const;
    QString PaneText(int pane) const;
    QString SettingsPath() const { return settingsPath; }

    // Windows in the area's creation order.
    QList<CChildFrame*> Frames() const;
    CChildFrame* ActiveFrame() const;
    // Help Topics, the Help button and F1.
    CHelpCommands* Help() const { return help; }
    CKestrov64Doc* ActiveDocument() const;

    // File New / File Open as the framework runs them.
    CChildFrame* NewDocument();
    // A new window's size in an area of this size.
    static QSize NewWindowSize(const QSize& area);
    // formWhenItems: as DocumentManager::Open.
    CChildFrame* OpenDocumentFile(const QString& path, bool formWhenItems = false);
    // A file handed over by the desktop or the command line: a document
    // opens, a configuration is restored, a register pattern goes into the
    // Preset Regs editor of the active scan window. False: a document that
    // could not be read (the reader has said why).
    bool OpenFile(const QString& path);
    // A document made elsewhere (an automation client's) gets its window.
    CChildFrame* AdoptDocument(std::unique_ptr<CKestrov64Doc> doc);
    bool SaveDocument(CChildFrame* frame, bool saveAs);
    // Closes every window, asking about unsaved changes; false when cancelled.
    bool CloseAllDocuments();

    bool SaveConfiguration(const QString& path);
    void RestoreConfiguration(const QString& path);
    // The start-up step: restores the auto-start file when enabled.
    void RestoreAutoStart();

    // The idle step: status panes, titles and the enabling of every command.
    void OnIdle();
    void RefreshStatusPanes();
    void UpdateCommandUi();
    // Setup > Extended write commands on the active scan window.
    void RunWrite(void (CScanWrites::*command)());
    // A capture or export command on the active scan window.
    void RunCapture(void (*command)(QWidget*, CKestrov64View&));
    void RunScripts(void (CScanScripts::*command)());

    // Command handlers (public so the application and tests can run them).
    void OnConnect();
    void OnQuickConnect();
    // Connection > Device Scan...: one dialog, beside the windows.
    void OnDeviceScan();
    void OnDisconnect();
    void OnAutoStartEnable();
    void OnAutoStartDisable();
    void OnSaveConfig();
    void OnRestoreNow();
    void OnResetCounters();
    // One display setting of the active document (format, show traffic, hex
    // addresses): set there and in the defaults, hint 108; not an edit.
    void OnDisplayOption(int32_t DisplayDefaults::*field, int32_t value);
    void OnDisplayFormat(int format);
    void OnShowTraffic(int showTraffic);
    void OnHexAddresses();
    void OnColor(int id);
    void OnFont();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Timer 4: the automation service step of every document.
    void timerEvent(QTimerEvent* event) override;

private:
    // Every command as a row (shell/ui/CMainFrameCommands.cpp).
    std::vector<CommandRow> CommandRows();
    void CreateActions();
    // What the commands' rules read, from the active window and the core.
    UiState CurrentUiState() const;
    void CreateMenus();
    // Returns the submenu's entry in its parent.
    QAction* AddLazyMenu(QMenu* parent, const QString& title, std::function<void(QMenu*)> fill);
    // Submenu entries enabled only while one of their commands is (a form's
    // Display Options hold nothing it can use).
    std::vector<std::pair<QAction*, std::vector<int>>> submenuCommands;
    void CreateBars();
    QAction* Add(int id, const QString& text, std::function<void()> handler = {});
    void RefreshRecentMenu();
    void RefreshWindowMenu();
    void OnFileNew();
    void OnFileOpen();
    void OnFileSave(bool saveAs);
    void OnPrintSetup();
    // File > Print... (preview false) and File > Print Preview.
    void OnPrint(bool preview);
    // View > Export Traffic as pcapng: the active window's frames.
    void OnExportPcapng();
    void OnViewDefinition();
    void OnArrangeIcons();
    void OnDialStarted(qint64 callHandle, const QByteArray& number);
    void OnLinkEvent();
    bool AskToSave(CChildFrame* frame);
    // A file dialog for type (or the test's chooser), starting in the type's
    // folder; a saved name gets the type's extension when none was typed.
    QString Choose(FileChoice::Type type, const QString& caption, const QString& suggestion, bool save);
    bool Wide32(const CKestrov64Doc& doc) const;
    // What pane 0 names between "Kestrov64 - (" and ")"; empty: UNCONNECTED.
    QString ConnectionPaneText() const;

    CAppCore core;
    ProfileStore profile;
    DocumentManager documents{core, profile};
    QBasicTimer automationTimer; // timer 4, at the automation scan rate
    QString settingsPath;
    QString titleSet_; // the title last set, without the maximised child's addition
    QMdiArea* mdiArea = nullptr;
    std::vector<CommandRow> commands;
    std::map<int, QAction*> actions;
    QMenu* fileMenu = nullptr;
    QMenu* setupMenu = nullptr;
    QMenu* viewMenu = nullptr;
    QMenu* windowMenu = nullptr;
    QAction* recentSeparator = nullptr;
    QList<QAction*> recentActions;
    QList<QAction*> windowListActions;
    QToolBar* mainToolBar = nullptr;
    QToolBar* displayBar = nullptr;
    QLabel* panes[3] = {};
    QPointer<CConnStatus> statusDialog;
    CHelpCommands* help = nullptr;
    QPointer<QDialog> deviceScan;
    std::unique_ptr<QPrinter> printer;
    // While a configuration is restored: the loaded windows that want their
    // capture back, asked about together at the end.
    QList<QPointer<CKestrov64View>>* captureRestarts_ = nullptr;
};
