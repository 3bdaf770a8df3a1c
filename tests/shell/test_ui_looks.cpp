// What a person sees of scan windows in the main frame: stale values after a
// failed poll, keyboard access to the menus, the font dialog, the size of the
// definition pane, Window > Tile and the display-format icons. Each case can
// write PNG files to the folder named by KV_SCREENSHOTS for a person to look at.
#include "shell/test_ui_env.h"
#include "shell/test_ui_scanwindow.h"

#include "common/LogFont.h"
#include "common/ui/DataExchange.h"
#include "scan/CAppCore.h"
#include "link/CConnect.h"
#include "link/ConnectionSettings.h"
#include "link/ResultText.h"
#include "peers/PeerFixture.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ui/CKestrov64View.h"
#include "scan/ui/CPointView.h"
#include "shell/SettingsFile.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"
#include "common/ui/TitleFit.h"
#include "forms/ui/CPasswordDlg.h"
#include "writes/ui/CMultiDlg.h"
#include "writes/ui/CWrFPDlg.h"
#include "common/ui/ControlId.h"
#include "shell/ui/FontChoice.h"
#include "shell/ui/TileLayout.h"
#include "shell/ui/ToolbarIcons.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontMetrics>
#include <QFontInfo>
#include <QImage>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStyle>
#include <QTimer>

#include <map>
#include <set>

namespace {

void Save(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("KV_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")))) << name.toStdString();
}

class LooksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every case starts from the default settings (the frame writes them at exit).
        QFile::remove(SettingsFile::DefaultPath());
        previousSink =
            DataExchange::SetMessageSink([this](QWidget*, const QString&, const QString& text) { messages << text; });
        previousPrompt = CMainFrame::SetSavePrompt([](QWidget*, const QString&) { return int(QMessageBox::No); });
    }
    void TearDown() override
    {
        DataExchange::SetMessageSink(previousSink);
        CMainFrame::SetSavePrompt(previousPrompt);
    }
    QStringList messages;
    DataExchange::MessageSink previousSink;
    CMainFrame::SavePrompt previousPrompt;
};

// A slave that goes silent: the time-out shows in the status line, the grid
// keeps the last good values and draws them dimmed; a good reply makes them
// live again; a closed connection dims them too.
TEST_F(LooksTest, SilentSlaveKeepsTheLastValuesDimmed)
{
    kvpeers::Kvsim sim({"--tcp", "127.0.0.1:0", "--control", "127.0.0.1:0", "--quiet"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    ASSERT_EQ(sim.control("set hr 1 101 202 303 404 505 606 707 808 909 1010").rfind("ok", 0), 0u) << sim.log();
    CMainFrame frame;
    frame.resize(900, 600);
    frame.show();
    CChildFrame* f = kvui::HoldingWindow(frame);
    ConnectionSettings s = ConnectionSettings::QuickDefaults();
    s.name = "sim";
    s.address = "127.0.0.1";
    s.tcpPort = sim.port();
    s.timeout = 300;
    s.connectInfo.timeout = 300;
    ASSERT_NE(frame.Core().OpenConnection(s), nullptr);
    f->Document()->Poll().SetConnectionName("sim");
    f->Document()->UpdateTitle();
    const CKestrov64View* view = f->ScanView();
    const QString first = QStringLiteral("40001: <00101>");
    const QString tenth = QStringLiteral("40010: <01010>");
    ASSERT_TRUE(kvui::WaitUntil([&] { return view->StatusText().isEmpty() && view->CellText(0) == first; }))
        << view->StatusText().toStdString() << " " << view->CellText(0).toStdString();
    EXPECT_FALSE(view->ValuesDimmed());

    ASSERT_EQ(sim.control("fault noreply").rfind("ok", 0), 0u) << sim.log();
    ASSERT_TRUE(kvui::WaitUntil([&] { return view->StatusText() == ResultText(ResultCode::Timeout); }))
        << view->StatusText().toStdString();
    const int responses = f->Document()->Poll().ResponseCount();
    // A few more time-outs in a row change nothing.
    const int polls = f->Document()->Poll().PollCount();
    ASSERT_TRUE(
        kvui::WaitUntil([&] { return f->Document()->Poll().PollCount() >= polls + 2 && !view->IsOutstanding(); }));
    EXPECT_EQ(view->StatusText(), ResultText(ResultCode::Timeout));
    EXPECT_EQ(view->CellText(0), first);
    EXPECT_EQ(view->CellText(9), tenth);
    EXPECT_TRUE(view->ValuesDimmed());
    EXPECT_EQ(f->Document()->Poll().ResponseCount(), responses);
    kvui::Settle();
    Save(frame, QStringLiteral("timeout-dimmed"));

    ASSERT_EQ(sim.control("fault clear").rfind("ok", 0), 0u) << sim.log();
    ASSERT_TRUE(kvui::WaitUntil([&] { return view->StatusText().isEmpty(); }));
    EXPECT_FALSE(view->ValuesDimmed());
    EXPECT_EQ(view->CellText(0), first);

    frame.Core().DisconnectByName("sim");
    ASSERT_TRUE(kvui::WaitUntil([&] { return view->StatusText() == ResultText(ResultCode::NotConnected); }));
    EXPECT_TRUE(view->ValuesDimmed());
    EXPECT_EQ(view->CellText(0), first);
    kvui::Settle();
    Save(frame, QStringLiteral("not-connected-dimmed"));
}

// Mnemonic letters of the visible entries of a menu ("&&" is a plain "&").
std::multiset<QChar> Mnemonics(const QList<QAction*>& actions)
{
    std::multiset<QChar> letters;
    for (const QAction* a : actions) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QString text = a->text();
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != u'&')
                continue;
            if (text[i + 1] == u'&') {
                ++i;
                continue;
            }
            letters.insert(text[i + 1].toLower());
            break;
        }
    }
    return letters;
}

// Opens every menu and submenu (which builds the lazy ones) and checks that
// no two visible entries of one menu share a mnemonic letter.
void CheckMenu(QMenu* menu, const QString& path, int& menusSeen)
{
    emit menu->aboutToShow();
    ++menusSeen;
    const std::multiset<QChar> letters = Mnemonics(menu->actions());
    for (const QChar c : letters)
        EXPECT_EQ(letters.count(c), 1u) << path.toStdString() << ": letter " << QString(c).toStdString();
    for (QAction* a : menu->actions())
        if (a->menu() && a->isVisible())
            CheckMenu(a->menu(), path + QStringLiteral(" > ") + a->text().remove(QLatin1Char('&')), menusSeen);
}

TEST_F(LooksTest, EveryMenuHasUniqueMnemonics)
{
    CMainFrame frame;
    frame.show();
    for (bool withDocument : {false, true}) {
        if (withDocument) {
            for (int i = 0; i < 11; ++i) // more than nine windows in the Window list
                frame.NewDocument()->Document()->UpdateTitle();
            frame.Frames()[0]->Document()->title = QStringLiteral("R&D");
            frame.Frames()[0]->setWindowTitle(QStringLiteral("R&D"));
        }
        frame.OnIdle();
        const std::multiset<QChar> bar = Mnemonics(frame.menuBar()->actions());
        for (const QChar c : bar)
            EXPECT_EQ(bar.count(c), 1u) << "menu bar: " << QString(c).toStdString();
        int menusSeen = 0;
        for (QAction* a : frame.menuBar()->actions())
            if (a->menu() && a->isVisible())
                CheckMenu(a->menu(), a->text().remove(QLatin1Char('&')), menusSeen);
        // File, Custom Form, Connection, Auto-Start, View, Config, Colors, Help;
        // with a document also Setup, Display Options, its four kinds of two
        // registers, 64-bit Integer, 64-bit Unsigned Integer and Text,
        // Extended and Window.
        EXPECT_EQ(menusSeen, withDocument ? 19 : 8) << withDocument;
    }
    // The captions the letters were moved in.
    QMenu* file = frame.Menu(QStringLiteral("File"));
    ASSERT_NE(file, nullptr);
    QStringList texts;
    for (QAction* a : file->actions())
        texts << a->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("C&ustom Form")));
    EXPECT_TRUE(texts.contains(QStringLiteral("&Close")));
}

// OK in the font dialog without touching anything leaves the grid's font as
// it was: the dialog starts from the face, size and weight in use.
TEST_F(LooksTest, FontDialogOkWithoutChangeKeepsTheFont)
{
    CMainFrame frame;
    frame.show();
    CChildFrame* f = frame.NewDocument();
    CKestrov64Doc* doc = f->Document();
    const LogFont before = doc->Display().Font();
    ASSERT_EQ(before, LogFont::DisplayDefault());
    const QFont drawn = before.ToQFont();
    ASSERT_TRUE(QFontInfo(drawn).fixedPitch()) << QFontInfo(drawn).family().toStdString();

    QFont started;
    bool driven = false;
    const auto accept = [&](const std::function<void(QFontDialog*)>& change) {
        QTimer::singleShot(0, &frame, [&, change] {
            auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            started = dialog->currentFont();
            if (change)
                change(dialog);
            driven = true;
            dialog->accept();
        });
        frame.Action(CMainFrame::ID_CONFIG_FONT)->trigger();
        ASSERT_TRUE(driven);
    };
    accept(nullptr);
    EXPECT_EQ(started.family(), QFontInfo(drawn).family());
    EXPECT_EQ(started.pointSize(), 10); // 13 pixels at 96 dpi
    EXPECT_EQ(started.weight(), QFont::Normal);
    EXPECT_TRUE(QFontInfo(started).fixedPitch());
    EXPECT_EQ(doc->Display().Font(), before);
    EXPECT_EQ(frame.Core().displayDefaults.font, before);
    EXPECT_TRUE(QFontInfo(doc->Display().Font().ToQFont()).fixedPitch());

    // A real change (bold, 14 points) is stored; the face stays monospaced.
    driven = false;
    accept([](QFontDialog* dialog) {
        QFont bold = dialog->currentFont();
        bold.setPointSize(14);
        bold.setBold(true);
        bold.setStyleName(QStringLiteral("Bold")); // as picked from the dialog's style list
        dialog->setCurrentFont(bold);
    });
    EXPECT_EQ(doc->Display().Font().lfHeight, -19);
    EXPECT_EQ(doc->Display().Font().lfWeight, 700);
    EXPECT_EQ(doc->Display().Font().lfPitchAndFamily, 0x31);
    EXPECT_TRUE(QFontInfo(doc->Display().Font().ToQFont()).fixedPitch());
}

TEST(FontChoiceTest, SizesAreHeldTo4To60Points)
{
    LogFont current = LogFont::DisplayDefault();
    const QFont initial = FontChoice::DialogFont(current);
    QFont big = initial;
    big.setPointSize(72);
    EXPECT_EQ(FontChoice::Chosen(current, initial, big).lfHeight, -80); // 60 points at 96 dpi
    QFont tiny = initial;
    tiny.setPointSize(2);
    EXPECT_EQ(FontChoice::Chosen(current, initial, tiny).lfHeight, -5); // 4 points
    current.lfHeight = -200;
    EXPECT_EQ(FontChoice::DialogFont(current).pointSize(), 60);
}

// A fixed-pitch face that is not installed ("Courier", which new documents and
// most stored files name) is drawn with the desktop's fixed-pitch face, the
// one the definition pane uses, instead of whatever fontconfig's fallback sort
// finds first; the stored description keeps its bytes. Installed faces and
// missing proportional ones are left as they are.
TEST(LogFontDrawingTest, MissingFixedFaceIsDrawnWithTheDesktopsFixedFace)
{
    const QFontInfo desktop(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ASSERT_TRUE(desktop.fixedPitch()) << desktop.family().toStdString();
    ASSERT_FALSE(QFontDatabase::hasFamily(QStringLiteral("Courier")));
    ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("Liberation Mono"))); // tools/deps.sh
    struct Case
    {
        const char* face;
        uint8_t pitchAndFamily;
        QString drawnFamily; // empty: no substitute is set up for the face
    };
    const Case cases[] = {
        {"Courier", 0x31, desktop.family()},
        {"Courier", 0x30, desktop.family()}, // modern family, pitch left open
        {"Liberation Mono", 0x31, QStringLiteral("Liberation Mono")},
        {"MS Sans Serif", 0x22, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.pitchAndFamily));
        LogFont stored = LogFont::DisplayDefault();
        stored.SetFaceName(c.face);
        stored.lfPitchAndFamily = c.pitchAndFamily;
        const QByteArray bytes = stored.ToBytes();
        const QFont font = stored.ToQFont();
        EXPECT_EQ(font.family(), QString::fromLatin1(c.face));
        EXPECT_EQ(LogFont::FromQFont(font).FaceName(), QByteArray(c.face));
        EXPECT_EQ(stored.ToBytes(), bytes);
        const QFontInfo drawn(font);
        EXPECT_EQ(drawn.pixelSize(), 13);
        if (c.drawnFamily.isEmpty()) {
            EXPECT_TRUE(QFont::substitutes(QString::fromLatin1(c.face)).isEmpty());
        } else {
            EXPECT_EQ(drawn.family().toStdString(), c.drawnFamily.toStdString());
            EXPECT_TRUE(drawn.fixedPitch());
        }
    }
}

// A new scan window gives the definition pane the height of its controls
// (not half the window); the splitter between pane and data still moves.
TEST_F(LooksTest, DefinitionPaneIsSizedToItsControls)
{
    CMainFrame frame;
    frame.resize(1000, 800);
    frame.show();
    CChildFrame* f = frame.NewDocument();
    f->showMaximized();
    kvui::Settle();
    QSplitter* splitter = f->Splitter();
    ASSERT_NE(splitter, nullptr);
    const int pane = f->PointView()->height();
    EXPECT_EQ(pane, f->PointView()->sizeHint().height());
    EXPECT_LT(pane, splitter->height() / 3);
    EXPECT_GT(f->ScanView()->height(), 2 * pane);
    Save(frame, QStringLiteral("new-window"));

    // The bar moves down, and back up to the pane's own height.
    splitter->setSizes({pane + 80, splitter->height() - pane - 80});
    kvui::Settle();
    EXPECT_EQ(f->PointView()->height(), pane + 80);
    // A larger window gives its room to the data.
    f->showNormal();
    f->resize(700, 500);
    kvui::Settle();
    const int kept = f->PointView()->height();
    f->resize(700, 650);
    kvui::Settle();
    EXPECT_EQ(f->PointView()->height(), kept);
}

// In a small frame, or tiled beside another window, a new scan window stays
// inside the frame and its pane shows the counters and "Reset Ctrs" whole.
TEST_F(LooksTest, ANewScanWindowFitsTheFrameAndItsPaneShowsEverything)
{
    CMainFrame frame;
    frame.resize(560, 480);
    frame.show();
    kvui::Settle();
    CChildFrame* f = frame.NewDocument();
    kvui::Settle();
    const QSize area = frame.MdiArea()->viewport()->size();
    CPointView* pane = f->PointView();
    const auto whole = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(pane->rect().contains(pane->CounterRect()))
            << pane->width() << "x" << pane->height() << " counters at " << pane->CounterRect().bottom();
        QWidget* reset = pane->findChild<QWidget*>(ControlName(CPointView::kReset));
        ASSERT_NE(reset, nullptr);
        EXPECT_TRUE(pane->rect().contains(reset->geometry()));
        const QRect onScreen(pane->mapTo(frame.MdiArea()->viewport(), QPoint(0, 0)), pane->size());
        EXPECT_TRUE(
            frame.MdiArea()->viewport()->rect().contains(onScreen.topLeft() + pane->CounterRect().bottomRight()))
            << "the counters are inside the frame";
    };
    EXPECT_LE(f->width(), area.width());
    EXPECT_TRUE(pane->IsNarrow());
    whole("small frame");
    Save(frame, QStringLiteral("new-window-small-frame"));

    // Tiled beside a form in a frame of the usual size.
    frame.resize(900, 620);
    frame.Action(CMainFrame::ID_FORM_CREATE)->trigger();
    frame.Action(CMainFrame::ID_WINDOW_TILE_HORZ)->trigger();
    kvui::Settle();
    whole("tiled");
    Save(frame, QStringLiteral("tiled-with-a-form"));
    // Wide again, the pane goes back to its three rows.
    frame.MdiArea()->setActiveSubWindow(f);
    f->showMaximized();
    kvui::Settle();
    EXPECT_FALSE(pane->IsNarrow());
    whole("maximized");
}

// Dialogs are at least as wide as their titles need under a window manager.
// (KV_HOLD_MS keeps them on the screen that long, for a look on a real display.)
TEST(DialogTitleTest, DialogsAreWideEnoughForTheirTitles)
{
    TitleFit::Install();
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<CMultiDlg>(QString::fromLatin1(CMultiDlg::kRegistersCaption), MultiDlgValues{}));
    dialogs.push_back(std::make_unique<CWrFPDlg>(WriteDlgValues{}));
    dialogs.push_back(std::make_unique<CPasswordDlg>(QStringLiteral("Enter Password")));
    dialogs.push_back(std::make_unique<CPasswordDlg>(QStringLiteral("ReEnter Password for Verification")));
    // A message box with a long caption and a short text.
    dialogs.push_back(std::make_unique<QMessageBox>(QMessageBox::Critical,
                                                    QStringLiteral("PARSING ERROR IN DATA STRING"),
                                                    QStringLiteral("Value Too Large"), QMessageBox::Ok));
    int y = 0;
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d->windowTitle().toStdString());
        d->move(40, 40 + y);
        d->show();
        kvui::Settle();
        y += d->frameGeometry().height() + 30;
        EXPECT_GE(d->width(), TitleFit::NeededWidth(d->windowTitle()));
        // Shown again, it keeps that width and grows no further.
        const int width = d->width();
        d->hide();
        d->show();
        kvui::Settle();
        EXPECT_EQ(d->width(), width);
    }
    EXPECT_GT(TitleFit::NeededWidth(QStringLiteral("ReEnter Password for Verification")),
              TitleFit::NeededWidth(QStringLiteral("Enter Password")));
    if (const int hold = qEnvironmentVariableIntValue("KV_HOLD_MS"); hold > 0)
        kvui::WaitUntil([] { return false; }, hold);
}

TEST(TileLayoutTest, StripsThenColumns)
{
    const QRect area(0, 0, 1000, 600);
    struct Case
    {
        int count;
        QSize minimum;
        std::vector<QRect> rects;
    };
    const Case cases[] = {
        {1, {640, 150}, {QRect(0, 0, 1000, 600)}},
        {2, {640, 150}, {QRect(0, 0, 1000, 300), QRect(0, 300, 1000, 300)}},
        {3, {300, 150}, {QRect(0, 0, 1000, 200), QRect(0, 200, 1000, 200), QRect(0, 400, 1000, 200)}},
        // Five do not fit as strips 150 high: two columns, three and two.
        {5,
         {300, 150},
         {QRect(0, 0, 500, 200), QRect(0, 200, 500, 200), QRect(0, 400, 500, 200), QRect(500, 0, 500, 300),
          QRect(500, 300, 500, 300)}},
        {0, {300, 150}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TileLayout::Rects(area, c.count, c.minimum), c.rects) << c.count;
}

// Window > Tile on a 1000-pixel frame: every window lies inside the area,
// none overlaps another, none is cut by the frame's edge.
TEST_F(LooksTest, TileKeepsEveryWindowInside)
{
    CMainFrame frame;
    frame.resize(1000, 700);
    frame.show();
    for (int count = 2; count <= 4; ++count) {
        while (frame.Frames().size() < count)
            frame.NewDocument();
        frame.Frames()[0]->showMaximized();
        kvui::Settle();
        frame.Action(CMainFrame::ID_WINDOW_TILE_HORZ)->trigger();
        kvui::Settle();
        const QRect area = frame.MdiArea()->viewport()->rect();
        const QList<CChildFrame*> frames = frame.Frames();
        for (int i = 0; i < frames.size(); ++i) {
            const QRect g = frames[i]->geometry();
            EXPECT_TRUE(area.contains(g))
                << count << " windows, window " << i << ": " << g.x() << "," << g.y() << " " << g.width() << "x"
                << g.height() << " in " << area.width() << "x" << area.height();
            EXPECT_FALSE(frames[i]->isMaximized());
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(g.intersects(frames[j]->geometry())) << count << ": " << i << " and " << j;
        }
        if (count == 2)
            Save(frame, QStringLiteral("tile-2"));
    }
}

// How high the ink of an icon drawn at a size is, in pixels.
int InkHeight(const QIcon& icon, QSize size, QIcon::Mode mode = QIcon::Normal)
{
    const QImage image = icon.pixmap(size, 1.0, mode).toImage();
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return bottom < top ? 0 : bottom - top + 1;
}

// The display-format icons are legible where they are shown: the display
// bar's wide buttons and the square icon column of the menus.
TEST_F(LooksTest, DisplayFormatIconsAreLegibleAtTheirSizes)
{
    CMainFrame frame;
    frame.resize(900, 500);
    frame.show();
    frame.NewDocument();
    frame.OnIdle();
    const int menuIcon = frame.style()->pixelMetric(QStyle::PM_SmallIconSize);
    for (int id : {CMainFrame::ID_FMT_BINARY, CMainFrame::ID_FMT_UNSIGNED, CMainFrame::ID_FMT_INTEGER,
                   CMainFrame::ID_FMT_HEX, CMainFrame::ID_FMT_FLOAT_MSRF, CMainFrame::ID_FMT_FLOAT_LSRF,
                   CMainFrame::ID_FMT_DOUBLE_MSRF, CMainFrame::ID_FMT_DOUBLE_LSRF}) {
        const QIcon icon = frame.Action(id)->icon();
        ASSERT_FALSE(icon.isNull()) << id;
        // Capital letters at least 7 pixels high (they were 4 before).
        EXPECT_GE(InkHeight(icon, QSize(menuIcon, menuIcon)), 7) << id;
        EXPECT_GE(InkHeight(icon, QSize(30, 15)), 7) << id;
        EXPECT_GE(InkHeight(icon, QSize(menuIcon, menuIcon), QIcon::Disabled), 7) << id;
    }
    // The menu as it opens, for a person to look at.
    QMenu* setup = frame.Menu(QStringLiteral("Setup"));
    emit setup->aboutToShow();
    QMenu* options = nullptr;
    for (QAction* a : setup->actions())
        if (a->text().remove(QLatin1Char('&')) == QStringLiteral("Display Options"))
            options = a->menu();
    ASSERT_NE(options, nullptr);
    emit options->aboutToShow();
    options->popup(QPoint(10, 10));
    kvui::Settle();
    Save(*options, QStringLiteral("menu-display-options"));
    options->hide();
    Save(frame, QStringLiteral("frame-display-bar"));
}

// The "(HEX)" mark stands clear of the Address and Length rows.
TEST_F(LooksTest, HexMarkStandsClearOfTheFields)
{
    CAppCore core;
    CKestrov64Doc doc(core);
    doc.Display().SetHexAddresses(1);
    CPointView pane(doc);
    pane.resize(pane.sizeHint());
    pane.show();
    kvui::Settle();
    // Two pixels of clearance from every control and every other text.
    const QRect mark = pane.HexMarkRect().adjusted(-2, -2, 2, 2);
    EXPECT_FALSE(mark.isEmpty());
    EXPECT_TRUE(pane.rect().contains(pane.HexMarkRect()));
    for (QWidget* w : pane.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(mark.intersects(w->geometry())) << w->objectName().toStdString();
    const QFontMetrics fm(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const int w = fm.averageCharWidth();
    const int h = fm.height();
    const auto label = [&](int x, int y, const char* text) {
        return QRect(x, y, fm.horizontalAdvance(QString::fromLatin1(text)), h);
    };
    for (const QRect& r : {label(24 * w, 5, "Device Id:"), label(w, h + 4, "Address:"), label(w, 3 * h + 4, "Length:"),
                           label(24 * w, 2 * h - 4, "MODBUS Point Type"), pane.CounterRect()})
        EXPECT_FALSE(mark.intersects(r)) << r.x() << "," << r.y();
    Save(pane, QStringLiteral("CPointView_hex"));
}

} // namespace
