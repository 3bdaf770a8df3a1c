// The main window's first paint: its tool bars look as the application style
// draws them, and nothing in it is handed to Qt's thread pool (which would
// start threads and, on a loaded machine, wait for them to be scheduled).
// Its own executable, so that the pool has started no thread before; the
// case about threads comes first for the same reason.
#include "shell/test_ui_env.h"

#include "shell/ui/CMainFrame.h"
#include "shell/ui/ToolBarStyle.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QToolBar>

namespace {

// Threads of Qt's pools (QThreadPool names its threads so).
int PoolThreads()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("Thread (pooled)"))
            ++count;
    }
    return count;
}

// A window with tool bars in every area, two rows at the top.
struct BarWindow
{
    QMainWindow window;
    std::vector<QToolBar*> bars;

    BarWindow()
    {
        window.resize(1100, 700);
        const struct
        {
            Qt::ToolBarArea area;
            bool breakBefore;
        } places[] = {{Qt::TopToolBarArea, false},    {Qt::TopToolBarArea, false},  {Qt::TopToolBarArea, true},
                      {Qt::BottomToolBarArea, false}, {Qt::LeftToolBarArea, false}, {Qt::RightToolBarArea, false}};
        int n = 0;
        for (const auto& place : places) {
            if (place.breakBefore)
                window.addToolBarBreak(place.area);
            auto* bar = new QToolBar(QStringLiteral("bar %1").arg(++n), &window);
            bar->addAction(QStringLiteral("Action %1").arg(n));
            window.addToolBar(place.area, bar);
            bars.push_back(bar);
        }
    }
    void SetStyle(QStyle* style)
    {
        for (QToolBar* bar : bars)
            bar->setStyle(style);
    }
    QImage Render(qreal ratio)
    {
        QImage image(window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        window.render(&image);
        return image;
    }
};

} // namespace

TEST(StartupPaintTest, TheMainWindowIsPaintedWithoutThreads)
{
    {
        CMainFrame frame;
        frame.resize(1000, 700);
        const int before = PoolThreads();
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        QApplication::processEvents();
        ASSERT_FALSE(frame.grab().toImage().isNull());
        // Its menu bar, tool bars and status bar (a scan window's scroll bars
        // are painted as Qt paints them).
        EXPECT_EQ(PoolThreads(), before) << "the main window's paint started threads";
    }
    // Only meaningful where a wide tool bar painted as it comes does start them.
    BarWindow w;
    const int before = PoolThreads();
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    w.Render(1.0);
    if (PoolThreads() == before)
        GTEST_SKIP() << "this Qt paints tool bars without its thread pool";
}

TEST(StartupPaintTest, ToolBarsLookAsTheApplicationStyleDrawsThem)
{
    BarWindow w;
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        w.SetStyle(QApplication::style());
        const QImage plain = w.Render(ratio);
        w.SetStyle(ToolBarStyle::Shared());
        const QImage tiled = w.Render(ratio);
        EXPECT_EQ(plain, tiled) << "device pixel ratio " << ratio;
    }
}
