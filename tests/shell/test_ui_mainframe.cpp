// The main frame: status panes, command enabling, auto-start, and the whole
// road from the Connect dialog to the grid against a real pymodbus slave.
#include "shell/test_ui_env.h"
#include "shell/test_ui_scanwindow.h"

#include "common/FileSizeLimit.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "link/CConnect.h"
#include "link/ResultText.h"
#include "link/ui/CConnectDlg.h"
#include "peers/PeerFixture.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ValueFormat.h"
#include "scan/ui/CKestrov64View.h"
#include "shell/FileChoice.h"
#include "shell/SettingsFile.h"
#include "shell/ui/CAutoStartPath.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CKestrov64App.h"
#include "forms/CFormItems.h"
#include "forms/CMMI_Item.h"
#include "forms/ui/CCustomView.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/DemoStart.h"

#include <QAction>
#include <QDir>
#include <QMdiArea>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>

#include <climits>
#include <csignal>
#include <memory>

namespace {
using kvpeers::PymodbusSlave;

// Shared set-up for the frame tests. While a test runs, three program-wide hooks are replaced:
// message boxes are collected in a list, save prompts are answered and file dialogs take prepared
// names, so these cannot stop a test by waiting for a user. The tests then build a CMainFrame or a
// whole CKestrov64App, trigger its actions, call OnIdle to refresh panes and command states, and
// read the results. Destroying a frame writes the settings file, which is how several tests act
// out a restart.
class MainFrameTest : public ::testing::Test
{
protected:
    // The settings file has to go before the test body builds its first frame, because a frame
    // takes its settings from that file and writes it again when destroyed. Without the removal,
    // one test's connection names or auto-start choice would leak into the next.
    void SetUp() override
    {
        QFile::remove(SettingsFile::DefaultPath());
        // Each setter returns the hook it replaces, and TearDown needs that value. This sink keeps
        // only the text and drops the title, so tests compare message bodies alone.
        previousSink =
            DataExchange::SetMessageSink([this](QWidget*, const QString&, const QString& text) { messages << text; });
        // Answering No lets a frame with modified documents close without a question and without
        // writing files.
        previousPrompt = CMainFrame::SetSavePrompt([](QWidget*, const QString&) { return int(QMessageBox::No); });
        // Names are handed out in the order the test listed them. Once the list is empty the
        // result is an empty string, the same as QFileDialog gives for a cancelled dialog.
        previousChooser = CMainFrame::SetFileChooser([this](QWidget*, const QString&, const QString&, bool) {
            return chosen.isEmpty() ? QString() : chosen.takeFirst();
        });
    }
    // The sink and the chooser capture this fixture, so they must be taken out before it is
    // destroyed. That also undoes choosers which a test set for itself.
    void TearDown() override
    {
        DataExchange::SetMessageSink(previousSink);
        CMainFrame::SetSavePrompt(previousPrompt);
        CMainFrame::SetFileChooser(previousChooser);
    }

    // Runs Connection > Connect and fills the dialog like a user would.
    static void ConnectThroughDialog(CMainFrame& frame, const QString& address, int port)
    {
        // Becomes true only if the timer's lambda found the dialog. An ASSERT inside a lambda
        // leaves just the lambda, so without this flag a dialog of the wrong type would go
        // unnoticed here.
        bool driven = false;
        // Must be queued before the action is triggered: trigger does not return until the modal
        // dialog closes, and it is the dialog's own event loop that runs this timer.
        QTimer::singleShot(0, &frame, [&] {
            auto* dialog = qobject_cast<CConnectDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit*>(ControlName(CConnectDlg::kAddress))->setText(address);
            dialog->findChild<QLineEdit*>(ControlName(CConnectDlg::kServicePort))->setText(QString::number(port));
            // The alias comes preset with the last connection's name; no alias
            // names the connection after its address.
            dialog->findChild<QLineEdit*>(ControlName(CConnectDlg::kAlias))->clear();
            driven = true;
            dialog->accept();
        });
        frame.Action(CMainFrame::ID_CONNECT)->trigger();
        // A failure here returns from this helper only and the calling test goes on, so callers
        // check the number of connections themselves.
        ASSERT_TRUE(driven);
    }

    // Texts of the message boxes raised so far, oldest first. Tests compare the whole list when a
    // message must appear exactly once.
    QStringList messages;
    // Answers for the coming file dialogs, used up from the front.
    QStringList chosen;
    DataExchange::MessageSink previousSink;
    CMainFrame::SavePrompt previousPrompt;
    CMainFrame::FileChooser previousChooser;
};

TEST_F(MainFrameTest, StatusPanesShowConnectionAndSummedCounters)
{
    CMainFrame frame;
    // Three documents show that the panes add up all windows: 5 + 6 + 7 = 18 polls, and 4 + 5 + 6
    // = 15 responses. Responses are one lower per window so that the two panes cannot be mixed up
    // unnoticed.
    const int polls[] = {5, 6, 7};
    for (int n : polls) {
        CChildFrame* f = frame.NewDocument();
        f->Document()->Poll().SetPollCount(n);
        f->Document()->Poll().SetResponseCount(n - 1);
    }
    frame.OnIdle();
    EXPECT_EQ(frame.PaneText(0), QStringLiteral("Kestrov64 - UNCONNECTED"));
    EXPECT_EQ(frame.PaneText(1), QStringLiteral("Polls: 18"));
    EXPECT_EQ(frame.PaneText(2), QStringLiteral("Resps: 15"));
    // Setting the text is enough to change pane 0, with no real connection. The reset command has
    // to reach every document, since one counter left over would keep a sum above zero.
    frame.Core().connectionText = QStringLiteral("COMM3");
    frame.Action(CMainFrame::ID_RESET_CTRS)->trigger();
    frame.OnIdle();
    EXPECT_EQ(frame.PaneText(0), QStringLiteral("Kestrov64 - (COMM3)"));
    EXPECT_EQ(frame.PaneText(1), QStringLiteral("Polls: 0"));
    EXPECT_EQ(frame.PaneText(2), QStringLiteral("Resps: 0"));
}

// Submenus are built when their parent first opens; each path leads to its
// commands, with their check marks kept by the shared actions.
TEST_F(MainFrameTest, SubmenusOpenWithTheirCommands)
{
    CMainFrame frame;
    frame.NewDocument();
    frame.OnIdle();
    // Emits aboutToShow by hand, because that signal makes a menu fill itself and nothing is
    // really popped up here. The mnemonic mark is removed from a copy of the text, so the action
    // keeps its own. A null menu gives null back, which lets calls be nested.
    const auto open = [](QMenu* menu, const QString& entry) -> QMenu* {
        if (!menu)
            return nullptr;
        emit menu->aboutToShow();
        for (QAction* a : menu->actions())
            if (a->text().remove(QLatin1Char('&')) == entry)
                return a->menu();
        return nullptr;
    };
    // Lists the command numbers stored in the actions' data, in menu order. Separators and entries
    // without a number, such as submenus, are left out, and a null menu gives an empty list, so a
    // missing submenu shows up as a failed comparison and not as a crash.
    const auto ids = [](QMenu* menu) {
        std::vector<int> found;
        if (menu)
            for (QAction* a : menu->actions())
                if (!a->isSeparator() && a->data().toInt() != 0)
                    found.push_back(a->data().toInt());
        return found;
    };
    using F = CMainFrame;
    QMenu* options = open(frame.Menu(QStringLiteral("Setup")), QStringLiteral("Display Options"));
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(ids(options), (std::vector<int>{F::ID_SHOW_DATA, F::ID_SHOW_TRAFFIC, F::ID_FMT_BINARY, F::ID_FMT_HEX,
                                              F::ID_FMT_UNSIGNED, F::ID_FMT_INTEGER, F::ID_HEX_ADDRESSES}));
    // Each kind: the two historical orders, then the byte orders after them.
    const auto order = [](int code) { return F::ID_FMT_ORDER_BASE + code; };
    using namespace DisplayFormat;
    EXPECT_EQ(ids(open(options, QStringLiteral("Floating Point"))),
              (std::vector<int>{F::ID_FMT_FLOAT_LSRF, F::ID_FMT_FLOAT_MSRF, order(FloatBadc), order(FloatDcba)}));
    EXPECT_EQ(ids(open(options, QStringLiteral("Double Float"))),
              (std::vector<int>{F::ID_FMT_DOUBLE_LSRF, F::ID_FMT_DOUBLE_MSRF, order(DoubleBadc), order(DoubleDcba)}));
    EXPECT_EQ(ids(open(options, QStringLiteral("Long Integer"))),
              (std::vector<int>{F::ID_FMT_LONG_LSRF, F::ID_FMT_LONG_MSRF, order(LongBadc), order(LongDcba)}));
    EXPECT_EQ(ids(open(options, QStringLiteral("Unsigned Long Integer"))),
              (std::vector<int>{F::ID_FMT_ULONG_LSRF, F::ID_FMT_ULONG_MSRF, order(ULongBadc), order(ULongDcba)}));
    // The 64-bit kinds have no older named commands, so all four orders come from the base, in the
    // sequence ABCD, CDAB, BADC, DCBA.
    EXPECT_EQ(ids(open(options, QStringLiteral("64-bit Integer"))),
              (std::vector<int>{order(Int64Abcd), order(Int64Cdab), order(Int64Badc), order(Int64Dcba)}));
    EXPECT_EQ(ids(open(options, QStringLiteral("64-bit Unsigned Integer"))),
              (std::vector<int>{order(UInt64Abcd), order(UInt64Cdab), order(UInt64Badc), order(UInt64Dcba)}));
    EXPECT_EQ(ids(open(options, QStringLiteral("Text"))), (std::vector<int>{order(Text), order(TextSwapped)}));
    // The menu text carries the mnemonic mark while the status tip has the same words without it.
    EXPECT_EQ(frame.Action(order(FloatBadc))->text(), QStringLiteral("Float (&BADC, byte swap)"));
    EXPECT_EQ(frame.Action(order(FloatBadc))->statusTip(), QStringLiteral("Float (BADC, byte swap)"));
    EXPECT_EQ(frame.Action(F::ID_FMT_FLOAT_LSRF)->text(), QStringLiteral("&Least Significant Register First"));
    EXPECT_EQ(
        ids(open(frame.Menu(QStringLiteral("Setup")), QStringLiteral("Extended"))),
        (std::vector<int>{F::ID_FORCE_COILS, F::ID_PRESET_REGS, F::ID_MASK_WRITE, F::ID_USER_MSG, F::ID_RUN_SCRIPT}));
    EXPECT_EQ(
        ids(open(frame.Menu(QStringLiteral("Connection")), QStringLiteral("Auto-Start"))),
        (std::vector<int>{F::ID_AUTOSTART_ENABLE, F::ID_AUTOSTART_DISABLE, F::ID_SAVE_CONFIG, F::ID_RESTORE_NOW}));
    EXPECT_EQ(ids(open(frame.Menu(QStringLiteral("File")), QStringLiteral("Custom Form"))),
              (std::vector<int>{F::ID_FORM_CREATE, F::ID_FORM_OPEN, F::ID_FILE_LOCK, F::ID_FILE_UNLOCK}));
    QMenu* config = open(frame.Menu(QStringLiteral("View")), QStringLiteral("Config"));
    EXPECT_EQ(ids(config), (std::vector<int>{F::ID_CONFIG_FONT}));
    EXPECT_EQ(ids(open(config, QStringLiteral("Colors"))),
              (std::vector<int>{F::ID_COLOR_BACKGROUND, F::ID_COLOR_FOREGROUND, F::ID_COLOR_STATUS}));
    // Opened twice, built once.
    EXPECT_EQ(open(frame.Menu(QStringLiteral("Setup")), QStringLiteral("Display Options")), options);
    // Here the format is set by calling the handler, further down by triggering the action, so
    // both ways lead to the same document setting and check marks.
    frame.OnDisplayFormat(DisplayFormat::Hex);
    frame.OnIdle();
    emit options->aboutToShow();
    EXPECT_TRUE(frame.Action(F::ID_FMT_HEX)->isChecked());
    EXPECT_FALSE(frame.Action(F::ID_FMT_BINARY)->isChecked());
    // A byte order is chosen like the others, and only it is checked.
    frame.Action(order(Int64Dcba))->trigger();
    frame.OnIdle();
    emit options->aboutToShow();
    EXPECT_EQ(frame.ActiveDocument()->Display().Format(), Int64Dcba);
    EXPECT_TRUE(frame.Action(order(Int64Dcba))->isChecked());
    EXPECT_FALSE(frame.Action(F::ID_FMT_HEX)->isChecked());
    EXPECT_FALSE(frame.Action(order(Int64Abcd))->isChecked());
}

// On a form every Display Options command is disabled: so are the submenus
// that hold them, instead of opening onto nothing but grey entries.
TEST_F(MainFrameTest, DisplayOptionsSubmenusAreDisabledOnAForm)
{
    CMainFrame frame;
    frame.show();
    // Returns the action and not its submenu, because the enabled state under test belongs to the
    // entry in the parent menu.
    const auto entry = [](QMenu* menu, const QString& text) -> QAction* {
        if (!menu)
            return nullptr;
        emit menu->aboutToShow();
        for (QAction* a : menu->actions())
            if (a->text().remove(QLatin1Char('&')) == text)
                return a;
        return nullptr;
    };
    // Kept so that the test can return to the scan window after the form has taken over as the
    // active one.
    CChildFrame* scan = frame.NewDocument();
    frame.OnIdle();
    QAction* options = entry(frame.Menu(QStringLiteral("Setup")), QStringLiteral("Display Options"));
    ASSERT_NE(options, nullptr);
    ASSERT_NE(options->menu(), nullptr);
    const QStringList subs{QStringLiteral("Long Integer"), QStringLiteral("Unsigned Long Integer"),
                           QStringLiteral("Floating Point"), QStringLiteral("Double Float")};
    // Opens the Setup menu afresh and names the enabled entries, parent first and then the
    // submenus in list order. An entry that is not found is simply left out, just like a disabled
    // one. The first comparison, with a scan window active, therefore matters: it proves that all
    // five entries exist before an empty list is taken to mean disabled.
    const auto enabled = [&] {
        QStringList on;
        emit frame.Menu(QStringLiteral("Setup"))->aboutToShow();
        if (options->isEnabled())
            on << QStringLiteral("Display Options");
        for (const QString& s : subs) {
            QAction* a = entry(options->menu(), s);
            if (a && a->isEnabled())
                on << s;
        }
        return on;
    };
    EXPECT_EQ(enabled(), QStringList{QStringLiteral("Display Options")} + subs);
    // The new form becomes the active window, and the idle pass after it brings the command states
    // in line.
    frame.Action(CMainFrame::ID_FORM_CREATE)->trigger();
    frame.OnIdle();
    EXPECT_TRUE(enabled().isEmpty()) << enabled().join(QLatin1Char('|')).toStdString();
    // Going back to the scan window must enable everything again: the state follows the active
    // window, not the mere presence of a form.
    frame.MdiArea()->setActiveSubWindow(scan);
    frame.OnIdle();
    EXPECT_EQ(enabled(), QStringList{QStringLiteral("Display Options")} + subs);
}

TEST_F(MainFrameTest, DocumentCommandsFollowTheActiveWindow)
{
    CMainFrame frame;
    frame.OnIdle();
    // With no document open, Save is hidden altogether, while Save Config stays in its menu and is
    // only disabled.
    EXPECT_FALSE(frame.Action(CMainFrame::ID_FILE_SAVE)->isVisible());
    EXPECT_FALSE(frame.Action(CMainFrame::ID_SAVE_CONFIG)->isEnabled());
    CChildFrame* f = frame.NewDocument();
    frame.OnIdle();
    EXPECT_TRUE(frame.Action(CMainFrame::ID_SAVE_CONFIG)->isEnabled());
    EXPECT_TRUE(frame.Action(CMainFrame::ID_FMT_UNSIGNED)->isChecked());
    frame.Action(CMainFrame::ID_FMT_FLOAT_MSRF)->trigger();
    frame.OnIdle();
    // The stored format is compared by its number, 4, so the test checks the document itself and
    // not only the check mark on the command.
    EXPECT_EQ(f->Document()->Display().Format(), 4);
    EXPECT_TRUE(frame.Action(CMainFrame::ID_FMT_FLOAT_MSRF)->isChecked());
    EXPECT_FALSE(frame.Action(CMainFrame::ID_FMT_UNSIGNED)->isChecked());
    // The next window starts with the last choice.
    EXPECT_EQ(frame.NewDocument()->Document()->Display().Format(), 4);
    // Features of later versions are there but never enabled; the writes
    // wait for an open connection. Text capture needs only the scan window.
    for (int id : {CMainFrame::ID_FORCE_COILS, CMainFrame::ID_RUN_SCRIPT, CMainFrame::ID_USER_MSG})
        EXPECT_FALSE(frame.Action(id)->isEnabled()) << id;
    EXPECT_TRUE(frame.Action(CMainFrame::ID_TEXT_CAPTURE)->isEnabled());
    EXPECT_FALSE(frame.Action(CMainFrame::ID_CAPTURE_OFF)->isEnabled());
    // Custom forms are here: Create and Open always; Lock and UnLock only on a
    // form, by its lock.
    EXPECT_TRUE(frame.Action(CMainFrame::ID_FORM_CREATE)->isEnabled());
    EXPECT_TRUE(frame.Action(CMainFrame::ID_FORM_OPEN)->isEnabled());
    EXPECT_FALSE(frame.Action(CMainFrame::ID_FILE_LOCK)->isEnabled());
    EXPECT_FALSE(frame.Action(CMainFrame::ID_FILE_UNLOCK)->isEnabled());
}

// The window made at start-up is sized to the frame's area once that area is
// laid out, not to the few pixels a frame not yet shown has.
TEST_F(MainFrameTest, TheStartUpWindowIsSizedToTheShownFrame)
{
    CKestrov64App app;
    ASSERT_TRUE(app.InitInstance({}));
    kvui::Settle();
    CMainFrame& frame = *app.MainFrame();
    ASSERT_EQ(frame.Frames().size(), 1);
    // Read only after the events have been processed, when the frame has its laid-out size. The
    // expected window size comes from the same NewWindowSize rule applied to this area, so the
    // test does not depend on one screen size.
    const QSize area = frame.MdiArea()->viewport()->size();
    EXPECT_EQ(frame.Frames()[0]->size(), CMainFrame::NewWindowSize(area))
        << frame.Frames()[0]->width() << "x" << frame.Frames()[0]->height() << " in " << area.width() << "x"
        << area.height();
}

TEST_F(MainFrameTest, AutoStartWithMissingFileSaysFileOpenErrorAtStartUp)
{
    {
        // This frame exists only to leave a settings file behind: its destructor at the end of the
        // block writes the auto-start choice that the app below reads.
        CMainFrame first;
        first.Core().autoStartEnabled = 1;
        first.Core().autoStartPath = QByteArray(kvui::QtEnvironment::config->filePath("missing.tst").toLocal8Bit());
    } // the settings file is written at exit
    CKestrov64App app;
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_EQ(app.MainFrame()->Core().autoStartEnabled, 1);
    // The error is waited for, not expected straight after InitInstance, because it may come only
    // once events are processed.
    ASSERT_TRUE(kvui::WaitUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages, QStringList{QStringLiteral("File Open Error")});
    EXPECT_EQ(app.MainFrame()->Frames().size(), 1); // the start-up window stays
    // Disable keeps the path; Enable offers it again.
    app.MainFrame()->Action(CMainFrame::ID_AUTOSTART_DISABLE)->trigger();
    QString offered;
    // Reads the path that the dialog offers and then cancels. The cancel matters for the last
    // check: auto-start must still be off, since opening the dialog alone does not enable it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CAutoStartPath*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        offered = dialog->Path();
        dialog->reject();
    });
    // Brings the enabled states up to date after Disable, before the opposite command is
    // triggered.
    app.MainFrame()->OnIdle();
    app.MainFrame()->Action(CMainFrame::ID_AUTOSTART_ENABLE)->trigger();
    EXPECT_TRUE(offered.endsWith(QStringLiteral("missing.tst")));
    EXPECT_EQ(app.MainFrame()->Core().autoStartEnabled, 0);
}

TEST_F(MainFrameTest, ConnectDialogToPymodbusShowsValuesUntilTheLinkDrops)
{
    // Declared before the frame and so destroyed after it: the slave process is still there to be
    // cleaned up when the frame and its connections have gone.
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    CMainFrame frame;
    frame.show();
    CChildFrame* f = kvui::HoldingWindow(frame);
    ConnectThroughDialog(frame, QStringLiteral("127.0.0.1"), slave.port());
    ASSERT_EQ(frame.Core().connections.size(), 1u);
    // The helper cleared the alias, so the address serves as the connection's name. The window
    // title and pane 0 below show that same name.
    EXPECT_EQ(frame.Core().connections[0]->settings.name, QByteArray("127.0.0.1"));
    ASSERT_TRUE(kvui::WaitUntil([&] { return kvui::ShowsPeerValues(f); })) << f->ScanView()->StatusText().toStdString();
    EXPECT_EQ(f->Document()->title, QStringLiteral("Kestrov641 (127.0.0.1)"));
    frame.OnIdle();
    EXPECT_EQ(frame.PaneText(0), QStringLiteral("Kestrov64 - (127.0.0.1)"));
    EXPECT_FALSE(frame.Action(CMainFrame::ID_QUICK_CONNECT)->isEnabled());
    EXPECT_GT(f->Document()->Poll().ResponseCount(), 0);

    // A second connection to the same address gets a suffix.
    ConnectThroughDialog(frame, QStringLiteral("127.0.0.1"), slave.port());
    ASSERT_EQ(frame.Core().connections.size(), 2u);
    EXPECT_EQ(frame.Core().connections[1]->settings.name, QByteArray("127.0.0.1(1)"));

    // Killed outright: the link drops under the program. (Not Process::stop:
    // the destructor stops it once more.)
    slave.process().signal(SIGKILL);
    // Looks for the message anywhere in the list instead of comparing the whole list, since two
    // links to this slave go down together.
    ASSERT_TRUE(kvui::WaitUntil([&] { return messages.contains(QStringLiteral("TCP/IP Connection Terminated!")); }));
    ASSERT_TRUE(kvui::WaitUntil([&] { return f->ScanView()->StatusText() == ResultText(ResultCode::NotConnected); }));
    EXPECT_EQ(f->Document()->title, QStringLiteral("Kestrov641 (Not Connected)"));
    // Waited for separately, as the window can show the lost link before the connections are
    // removed. The list is empty only when both connections have gone, and Quick Connect is
    // available again after that.
    ASSERT_TRUE(kvui::WaitUntil([&] { return frame.Core().connections.empty(); }));
    frame.OnIdle();
    EXPECT_EQ(frame.PaneText(0), QStringLiteral("Kestrov64 - UNCONNECTED"));
    EXPECT_TRUE(frame.Action(CMainFrame::ID_QUICK_CONNECT)->isEnabled());
}

TEST_F(MainFrameTest, SavedConfigurationComesBackAtTheNextStart)
{
    // Lives outside the inner block so that the same process and port serve both the first run and
    // the restart. The saved configuration holds this port and could not reconnect to another one.
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    const QString dir = kvui::QtEnvironment::config->path();
    const QString config = dir + QStringLiteral("/plant.tst");
    {
        CMainFrame frame;
        frame.show();
        CChildFrame* a = kvui::HoldingWindow(frame);
        CChildFrame* b = kvui::HoldingWindow(frame);
        // Gives the second window a setting of its own, so that after the restart a check for 5
        // shows that each window got back its own file.
        b->Document()->Poll().EditRequest().quantity = 5;
        emit b->Document()->updateViews(CKestrov64Doc::HintQuantity);
        ConnectThroughDialog(frame, QStringLiteral("127.0.0.1"), slave.port());
        ASSERT_TRUE(kvui::WaitUntil([&] { return kvui::ShowsPeerValues(a); }));
        // Both windows are new: each asks for its file first, then the configuration.
        chosen = {config, dir + QStringLiteral("/one.kv"), dir + QStringLiteral("/two.kv")};
        frame.OnIdle();
        // The bars are hidden while the documents are saved, and come back.
        const QList<QToolBar*> bars = frame.findChildren<QToolBar*>();
        ASSERT_EQ(bars.size(), 2);
        QStringList barsAtChoice;
        // Answers like the fixture's chooser but first notes, for both bars, whether they are
        // visible at the moment a name is asked for.
        CMainFrame::SetFileChooser([&](QWidget*, const QString&, const QString&, bool) {
            for (QToolBar* bar : bars)
                barsAtChoice << (bar->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"));
            return chosen.isEmpty() ? QString() : chosen.takeFirst();
        });
        frame.Action(CMainFrame::ID_SAVE_CONFIG)->trigger();
        // Three dialogs with two bars each make six entries. The bars are still up for the first
        // name, the configuration's, and hidden for the second and third, the two documents'. This
        // is also why the configuration comes first in the list of answers.
        EXPECT_EQ(barsAtChoice, (QStringList{"shown", "shown", "hidden", "hidden", "hidden", "hidden"}));
        EXPECT_TRUE(bars[0]->isVisible() && bars[1]->isVisible());
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(QFile::exists(config));
        EXPECT_EQ(a->path, dir + QStringLiteral("/one.kv"));
        // Types the configuration's path into the auto-start dialog and accepts it, queued ahead
        // of the trigger for the same reason as in ConnectThroughDialog.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CAutoStartPath*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit*>(ControlName(CAutoStartPath::kPath))->setText(config);
            dialog->accept();
        });
        frame.Action(CMainFrame::ID_AUTOSTART_ENABLE)->trigger();
        EXPECT_EQ(frame.Core().autoStartEnabled, 1);
    } // exit: connections closed, settings written

    CKestrov64App app;
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame& frame = *app.MainFrame();
    // Exactly two windows are expected: the empty start-up window, which stays when auto-start
    // fails, must not remain beside the restored ones. The order of the windows is kept too, as
    // the paths below show.
    ASSERT_TRUE(kvui::WaitUntil([&] { return frame.Core().connections.size() == 1 && frame.Frames().size() == 2; }));
    EXPECT_EQ(frame.Core().connections[0]->settings.name, QByteArray("127.0.0.1"));
    const QList<CChildFrame*> frames = frame.Frames();
    EXPECT_EQ(frames[0]->path, dir + QStringLiteral("/one.kv"));
    EXPECT_EQ(frames[1]->path, dir + QStringLiteral("/two.kv"));
    EXPECT_EQ(frames[1]->Document()->Poll().Request().quantity, 5);
    // Values from the slave prove that the restored window really polls over the restored
    // connection, and not just that its title or name came back.
    ASSERT_TRUE(kvui::WaitUntil([&] { return kvui::ShowsPeerValues(frames[0]); }))
        << frames[0]->ScanView()->StatusText().toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}
TEST_F(MainFrameTest, DemoOptionPollsTheSimulatorsMovingRegisters)
{
    // Port 0 lets the system pick a free port, so test runs cannot collide. The port actually in
    // use is asked from the simulator afterwards.
    kvpeers::Kvsim sim({"--tcp", "127.0.0.1:0", "--demo", "--quiet"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    // The list begins with the program's name, as a real argument list does.
    const auto options = CKestrov64App::ParseCommandLine({QStringLiteral("kestrov64"), QStringLiteral("--demo-connect"),
                                                          QStringLiteral("127.0.0.1:%1").arg(sim.port())});
    ASSERT_TRUE(options.error.isEmpty()) << options.error.toStdString();
    CKestrov64App app;
    ASSERT_TRUE(app.InitInstance(options));
    CMainFrame& frame = *app.MainFrame();
    // The scan window, and the demo form beside it on the same link.
    ASSERT_EQ(frame.Frames().size(), 2);
    const CKestrov64View* view = frame.Frames()[0]->ScanView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(frame.Frames()[1]->FormView(), nullptr);
    EXPECT_EQ(frame.Frames()[1]->Document()->ConnectionName(), frame.Frames()[0]->Document()->ConnectionName());
    // Collects different texts of the first row, and only while the status line is empty, meaning
    // no error is shown. Three different ones prove that the registers move; a window stuck on its
    // first reply would never get past one.
    QStringList seen;
    ASSERT_TRUE(kvui::WaitUntil([&] {
        if (view->StatusText().isEmpty() && !view->CellText(0).isEmpty() && !seen.contains(view->CellText(0)))
            seen << view->CellText(0);
        return seen.size() >= 3;
    })) << view->StatusText().toStdString()
        << " " << seen.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(seen[0].startsWith(QStringLiteral("40001: <")));
    // The form's items get their replies too.
    EXPECT_TRUE(kvui::WaitUntil([&] { return frame.Frames()[1]->Document()->Poll().ResponseCount() > 3; }));
    // Side by side, the form's window shows every item (the frame grows on
    // a screen that has the room) and the scan window keeps its room.
    const CFormItems* items = CFormItems::Of(*frame.Frames()[1]->Document());
    ASSERT_NE(items, nullptr);
    // The rightmost edge of all items is the width the form's window needs to show each of them.
    int right = 0;
    for (const auto& item : items->items)
        right = std::max(right, item->rect.right);
    const int screen = frame.screen()->availableGeometry().width();
    // Either the form is wide enough or the frame already fills the screen's width, so the test
    // also passes on a small screen where there is no room to grow.
    ASSERT_TRUE(kvui::WaitUntil([&] {
        return frame.Frames()[1]->widget()->width() >= right || frame.frameGeometry().width() >= screen;
    })) << frame.Frames()[1]->widget()->width()
        << " < " << right;
    EXPECT_GE(frame.Frames()[0]->width(), 480);
    // The demo leaves the user's last connection settings alone.
    EXPECT_EQ(frame.Core().quickSettings.name, QByteArray("My Connection"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST(DemoLayout, TheFrameGrowsForTheFormWhereTheScreenHasRoom)
{
    struct Case
    {
        // Inputs are the width the form wants, the width of the area shared by both windows, and
        // how much wider the screen lets the frame become, which is negative when the frame
        // already sticks out. The last two are the expected growth and the form's resulting width.
        int want, area, spare, grow, width;
    };
    const Case cases[] = {
        {580, 1000, 600, 80, 580}, // grows by what is missing
        {580, 1000, 30, 30, 530},  // as far as the screen allows
        {580, 1000, -200, 0, 500}, // a frame wider than the screen stays
        {400, 1000, 600, 0, 400},  // both fit already
    };
    for (const Case& c : cases) {
        // In these cases the scan window keeps at least 500. Row one: 580 + 500 - 1000 = 80 is
        // missing and 600 is spare, so the frame grows by 80. Row two has only 30 to spare, so the
        // area becomes 1030 and the form gets 530. A negative spare must count as no growth, never
        // as shrinking.
        const int grow = DemoStart::FrameGrowth(c.want, c.area, c.spare);
        EXPECT_EQ(grow, c.grow) << c.want << " " << c.spare;
        EXPECT_EQ(DemoStart::FormWidth(c.want, c.area + grow), c.width) << c.want << " " << c.spare;
    }
}

TEST_F(MainFrameTest, HiddenDisplayBarStaysHiddenAfterRestart)
{
    {
        // Closing this frame at the end of the block is what stores the hidden bar. The second
        // frame then plays the part of the next program start.
        CMainFrame frame;
        frame.show();
        ASSERT_TRUE(frame.Action(CMainFrame::ID_VIEW_DISPLAY_BAR)->isChecked());
        frame.Action(CMainFrame::ID_VIEW_DISPLAY_BAR)->trigger();
        EXPECT_FALSE(frame.Action(CMainFrame::ID_VIEW_DISPLAY_BAR)->isChecked());
    }
    CMainFrame again;
    again.show();
    EXPECT_FALSE(again.Action(CMainFrame::ID_VIEW_DISPLAY_BAR)->isChecked());
    // The other bar must still be shown: visibility is remembered for each bar separately.
    EXPECT_TRUE(again.Action(CMainFrame::ID_VIEW_TOOLBAR)->isChecked());
    again.Action(CMainFrame::ID_VIEW_DISPLAY_BAR)->trigger(); // leave the profile as it was
}

TEST(CommandLine, OptionsAndBadInput)
{
    struct Case
    {
        // Arguments without the program name, which the loop puts in front. The remaining fields
        // are the expected result, where error only says whether an error text is set.
        QStringList args;
        bool automation;
        QString document;
        bool error;
    };
    // Both --automation and -Embedding, the switch COM passes when it starts a server, ask for an
    // automation start. The --demo-connect option needs a host and a port: it fails with nothing
    // after it, with no port, and with 70000, which is above the highest port, 65535. Unknown
    // options are errors and not document names.
    const Case cases[] = {
        {{}, false, {}, false},
        {{QStringLiteral("plant.kv")}, false, QStringLiteral("plant.kv"), false},
        {{QStringLiteral("--automation")}, true, {}, false},
        {{QStringLiteral("-Embedding")}, true, {}, false},
        {{QStringLiteral("--demo-connect")}, false, {}, true},
        {{QStringLiteral("--demo-connect"), QStringLiteral("localhost")}, false, {}, true},
        {{QStringLiteral("--demo-connect"), QStringLiteral("h:70000")}, false, {}, true},
        {{QStringLiteral("--bogus")}, false, {}, true},
    };
    for (const Case& c : cases) {
        // Bad input is reported through the returned options, so the parser can be called here
        // without ending the program.
        const auto o = CKestrov64App::ParseCommandLine(QStringList{QStringLiteral("kestrov64")} + c.args);
        EXPECT_EQ(o.automation, c.automation) << c.args.join(' ').toStdString();
        EXPECT_EQ(o.documentPath, c.document) << c.args.join(' ').toStdString();
        EXPECT_EQ(!o.error.isEmpty(), c.error) << c.args.join(' ').toStdString();
    }
}

TEST(CommandLine, AutomationStartShowsNoWindow)
{
    CKestrov64App app;
    ASSERT_TRUE(
        app.InitInstance(CKestrov64App::ParseCommandLine({QStringLiteral("kestrov64"), QStringLiteral("-Embedding")})));
    // The main frame does exist in an automation start, but it is neither shown nor given the
    // usual start-up document.
    EXPECT_FALSE(app.MainFrame()->isVisible());
    EXPECT_TRUE(app.MainFrame()->Frames().isEmpty());
}
// Returns a marker text when the file cannot be opened, so that an unreadable file is not mistaken
// for an empty one.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A damaged settings file keeps what was read before the damage, and the
// archive error report is shown once, when the window is up.
TEST_F(MainFrameTest, DamagedSettingsFileIsReportedOnceAtStart)
{
    {
        CMainFrame first;
        first.Core().quickSettings.name = "plc";
    } // written at exit
    QFile file(SettingsFile::DefaultPath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Cutting off the last 10 bytes damages only the end of the file. The connection name lies
    // before the cut, so it must still be read.
    ASSERT_TRUE(file.resize(file.size() - 10));
    file.close();
    {
        QStringList details;
        // The fixture does not look after this hook, so the test puts the old one back itself,
        // before the list that the lambda refers to goes out of scope.
        const auto previousDetails =
            DataExchange::SetDetailSink([&](const QString&, const QString& detail) { details << detail; });
        CMainFrame frame;
        EXPECT_EQ(frame.Core().quickSettings.name, "plc");
        ASSERT_TRUE(kvui::WaitUntil([&] { return !messages.isEmpty(); }));
        // Processes further events after the first message, so that a second report would have
        // time to arrive and break the exact comparison below.
        kvui::Settle();
        EXPECT_EQ(messages, QStringList{"Unexpected file format."});
        EXPECT_EQ(details, QStringList{QDir::toNativeSeparators(SettingsFile::DefaultPath())}); // names the file
        DataExchange::SetDetailSink(previousDetails);
    } // written whole again
    messages.clear();
    // The previous frame's destructor replaced the damaged file, so this start has nothing to
    // report.
    CMainFrame again;
    kvui::Settle();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// The settings file is written at every exit: on a full disk the old one
// stays and the user is told why.
TEST_F(MainFrameTest, SettingsThatCannotBeWrittenAtExitKeepTheOldFileAndSaySo)
{
    {
        CMainFrame first;
        first.Core().quickSettings.name = "kept";
    }
    const QString path = SettingsFile::DefaultPath();
    const QByteArray before = ReadAll(path);
    // On the heap, so that the test decides where the destructor, and with it the write under
    // test, runs.
    auto* frame = new CMainFrame;
    frame->Core().quickSettings.name = "lost";
    // The lambda runs in a child process with a file size limit that makes the write fail. Changes
    // it makes in memory, including the deleted frame and the collected messages, are lost to the
    // parent, so whatever is to be checked must come back in the string.
    const std::string child = kvtest::InChildWithFileLimit(64, [&] {
        delete frame;
        return messages.join(QLatin1Char('|')).toStdString();
    });
    EXPECT_EQ(child, (SettingsFile::kWriteError + "\n\n" + path + ": write failed: File too large").toStdString());
    EXPECT_EQ(ReadAll(path), before);
    // Nothing half-written may stay beside the settings file. The names searched for begin with a
    // dot, so without QDir::Hidden leftovers would not be listed.
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath()).entryList({".kv64-8.cfg*"}, QDir::Files | QDir::Hidden).isEmpty());
    // The child deleted only its own copy; the parent's frame is still alive and has to be freed
    // here, this time without the limit.
    delete frame;
}

TEST_F(MainFrameTest, SaveOnAFullDiskSaysWhyAndKeepsTheOldFile)
{
    CMainFrame frame;
    CChildFrame* f = frame.NewDocument();
    const QString path = kvui::QtEnvironment::config->filePath("full.kv64");
    chosen = {path};
    // A new document has no path yet, so this first save asks the chooser and uses up the only
    // answer. The later save in the child reuses the stored path.
    ASSERT_TRUE(frame.SaveDocument(f, false));
    const QByteArray before = ReadAll(path);
    f->Document()->Poll().SetScanRate(99);
    // The flag has to survive the failed save. If it were cleared, closing the window would no
    // longer ask and the change would be lost without a word.
    f->SetModified(true);
    const std::string child = kvtest::InChildWithFileLimit(64, [&] {
        const bool saved = frame.SaveDocument(f, false);
        return std::string(saved ? "saved|" : "failed|") + messages.join(QLatin1Char('|')).toStdString() +
               (f->IsModified() ? "|modified" : "|clean");
    });
    EXPECT_EQ(child,
              "failed|Failed to save document.\n\n" + path.toStdString() + ": write failed: File too large|modified");
    EXPECT_EQ(ReadAll(path), before);
}

// Save Config creates its file first; when it cannot, no document is saved.
TEST_F(MainFrameTest, SaveConfigThatCannotCreateItsFileSavesNoDocument)
{
    CMainFrame frame;
    CChildFrame* f = frame.NewDocument();
    const QString nowhere = kvui::QtEnvironment::config->filePath("no-such-folder/plant.tst");
    const QString document = kvui::QtEnvironment::config->filePath("unsaved.kv64");
    QStringList asked;
    // The first answer lies in a folder that does not exist. A second question would get a usable
    // name, so if the command went on to the documents after the failure, the extra caption and
    // the file on disk would both give it away.
    CMainFrame::SetFileChooser([&](QWidget*, const QString& caption, const QString&, bool) {
        asked << caption;
        return asked.size() == 1 ? nowhere : document;
    });
    frame.OnIdle();
    frame.Action(CMainFrame::ID_SAVE_CONFIG)->trigger();
    EXPECT_EQ(asked, QStringList{"Save As"}); // the configuration's dialog only
    EXPECT_EQ(messages, QStringList{"File Creation Error\n\n" + nowhere + ": No such file or directory"});
    EXPECT_TRUE(f->path.isEmpty());
    EXPECT_FALSE(QFile::exists(document));
}

// Dialogs start in the folder last used for their type (else the documents
// folder), and a saved name without an extension gets its type's.
TEST_F(MainFrameTest, FileDialogsStartInTheTypesFolderAndSavedNamesGetTheirExtension)
{
    // The remembered folders are kept in QSettings, not in the file that SetUp removes, so they
    // must be cleared here for the first dialog to fall back to the documents folder.
    QSettings(QStringLiteral("Orvanti"), QStringLiteral("Kestrov64")).remove(QStringLiteral("File Dialogs"));
    // Works out the expected fallback: the system's documents folder, or the home folder where
    // there is none.
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty() || !QDir(documents).exists())
        documents = QDir::homePath();
    const QString plant = kvui::QtEnvironment::config->filePath("plant");
    QDir().mkpath(plant);
    struct Asked
    {
        QString caption, initial;
        bool save;
    };
    std::vector<Asked> asked;
    QStringList answers;
    CMainFrame::SetFileChooser([&](QWidget*, const QString& caption, const QString& initial, bool save) {
        asked.push_back({caption, initial, save});
        return answers.isEmpty() ? QString() : answers.takeFirst();
    });
    CMainFrame frame;
    CChildFrame* f = frame.NewDocument();
    const QString untitled = f->Document()->baseTitle;
    // No extension given, so the file must end up as pump.kv64; the configuration saved as line
    // further down becomes line.tst in the same way.
    answers = {plant + "/pump"};
    ASSERT_TRUE(frame.SaveDocument(f, true));
    EXPECT_EQ(f->path, plant + "/pump.kv64");
    EXPECT_TRUE(QFile::exists(plant + "/pump.kv64"));
    answers = {plant + "/line"};
    frame.OnIdle();
    frame.Action(CMainFrame::ID_SAVE_CONFIG)->trigger();
    EXPECT_TRUE(QFile::exists(plant + "/line.tst"));
    // No answers are left, so this and the next command get an empty name and open nothing. They
    // are triggered only to record the folder in which each dialog would start.
    frame.Action(CMainFrame::ID_FILE_OPEN_SCAN)->trigger();
    frame.Action(CMainFrame::ID_RESTORE_NOW)->trigger();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].caption, "Save As");
    // For a document never saved, the suggestion is the folder plus the document's title.
    EXPECT_EQ(asked[0].initial, documents + "/" + untitled);
    EXPECT_TRUE(asked[0].save);
    // The document had already gone to the plant folder by then, and the configuration dialog
    // still starts in the documents folder.
    EXPECT_EQ(asked[1].initial, documents); // configurations have their own folder
    EXPECT_TRUE(asked[1].save);
    EXPECT_EQ(asked[2].initial, plant); // documents: where the last one went
    EXPECT_FALSE(asked[2].save);
    EXPECT_EQ(asked[3].initial, plant);
    EXPECT_FALSE(asked[3].save);
}

// A stored placement no window can have is ignored; nothing overflows.
TEST_F(MainFrameTest, PlacementNoWindowCanHaveIsIgnored)
{
    CMainFrame frame;
    frame.show();
    CChildFrame* f = frame.NewDocument();
    const QRect before = f->geometry();
    // QRect computes its width as right - left + 1 in int. The first one would be 2147483647 +
    // 2147483647 + 1 = 4294967295 wide, far beyond the range, and the second is as tall. The third
    // has a harmless width of 301 but lies at the far end of the coordinates.
    const QRect extremes[] = {QRect(QPoint(INT_MIN + 1, 0), QPoint(INT_MAX, 100)),
                              QRect(QPoint(0, INT_MIN), QPoint(100, INT_MAX - 1)),
                              QRect(QPoint(INT_MAX - 300, 0), QPoint(INT_MAX, 200))};
    for (const QRect& r : extremes) {
        f->Document()->Placement().SetLoaded(true);
        f->Document()->Placement().SetRect(r);
        f->ApplyPlacement();
        // The window keeps the place it had before: a refused placement must change neither
        // position nor size.
        EXPECT_EQ(f->geometry(), before);
    }
}

// The real dialog (no test chooser): the type's filter first, then all files,
// opening in the remembered folder; the extension is added by the dialog.
TEST_F(MainFrameTest, RealSaveConfigDialogOffersTheTypesFilterInTheLastFolder)
{
    // An empty chooser brings back the program's own QFileDialog, which the fixture otherwise
    // replaces.
    CMainFrame::SetFileChooser({});
    const QString plant = kvui::QtEnvironment::config->filePath("dialog");
    QDir().mkpath(plant);
    QSettings(QStringLiteral("Orvanti"), QStringLiteral("Kestrov64"))
        .setValue(QStringLiteral("File Dialogs/ConfigurationFolder"), plant);
    CMainFrame frame;
    frame.show();
    frame.NewDocument();
    frame.OnIdle();
    QStringList filters;
    QString folder;
    // Waits 200 ms, unlike the zero timers elsewhere, to give the file dialog time to come up. It
    // only reads the dialog and then cancels it, so no file is written.
    QTimer::singleShot(200, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        folder = dialog->directory().absolutePath();
        dialog->reject();
    });
    frame.Action(CMainFrame::ID_SAVE_CONFIG)->trigger();
    EXPECT_EQ(filters, (QStringList{"Configuration files (*.tst)", "All files (*)"}));
    EXPECT_EQ(folder, plant);
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace

// A maximised scan window must not set the frame's title over and over: the
// MDI area adds the child's title to the frame's, and setting ours again at
// every idle moment made each change trigger the next.
TEST_F(MainFrameTest, MaximisedWindowSetsTheTitleOnceWhilePolling)
{
    // Uses the simulator's moving registers, so the view has new values to show while title
    // changes are being counted.
    kvpeers::Kvsim sim({"--tcp", "127.0.0.1:0", "--demo", "--quiet"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    const auto options = CKestrov64App::ParseCommandLine(
        {QStringLiteral("kestrov64"), QStringLiteral("--demo-connect"), QStringLiteral("127.0.0.1:%1").arg(sim.port()),
         QStringLiteral("--bench-windows"), QStringLiteral("1"), QStringLiteral("--bench-rate"), QStringLiteral("10")});
    ASSERT_TRUE(options.error.isEmpty()) << options.error.toStdString();
    CKestrov64App app;
    ASSERT_TRUE(app.InitInstance(options));
    CMainFrame& frame = *app.MainFrame();
    ASSERT_EQ(frame.Frames().size(), 1);
    CChildFrame* child = frame.Frames()[0];
    ASSERT_TRUE(child->isMaximized());

    // Counts title changes of the object it is installed on. Returning false passes each event on,
    // so the frame behaves as it would without the counter. Being declared after the app, it is
    // destroyed first, and Qt then drops the filter by itself.
    struct TitleCounter : QObject
    {
        int changes = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            changes += e->type() == QEvent::WindowTitleChange ? 1 : 0;
            return false;
        }
    } counter;
    // Waits for the first reply before the filter is installed, so that title changes made while
    // starting and connecting are not counted.
    ASSERT_TRUE(kvui::WaitUntil([&] { return child->Document()->Poll().ResponseCount() > 0; }));
    frame.installEventFilter(&counter);
    const int start = child->Document()->Poll().ResponseCount();
    // Idle moments come between the polls (the test's waits do not block).
    ASSERT_TRUE(kvui::WaitUntil(
        [&] {
            frame.OnIdle();
            return child->Document()->Poll().ResponseCount() >= start + 200;
        },
        30000));
    // A small allowance and not zero: an odd change may still happen, but the number must not grow
    // with the polls.
    EXPECT_LE(counter.changes, 2);
    // While a child is maximised, Qt itself adds the child's title in brackets to the frame's. The
    // exact comparison also shows that the child's title was added only once.
    EXPECT_EQ(frame.windowTitle().toStdString(),
              QStringLiteral("Kestrov64 - [%1]").arg(child->Document()->title).toStdString());
}
