// A second start of the program with a file hands it to the program already
// running on the session bus, which opens it in its window, and ends. Runs on
// a private session bus (dbus-run-session) with the real program as the
// second start.
#include "shell/test_ui_env.h"

#include "automation/AutomationNames.h"
#include "automation/CAutomationServer.h"
#include "scan/CKestrov64Doc.h"
#include "scan/DocumentFile.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CKestrov64App.h"
#include "shell/ui/CMainFrame.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST(HandOver, ASecondStartOpensItsFileInTheRunningProgram)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "needs a session bus";
    QTemporaryDir folder;
    CMainFrame frame;
    frame.show();
    // A document of this program's own, saved where the desktop would find it.
    const QString path = folder.filePath(QStringLiteral("boiler.kv64"));
    {
        CKestrov64Doc doc(frame.Core());
        doc.Poll().SetScanRate(750);
        QString error;
        ASSERT_TRUE(DocumentFile::Save(path, doc, &error)) << error.toStdString();
    }
    // Nothing runs yet: a second start would open the file itself.
    EXPECT_FALSE(CKestrov64App::HandToRunningInstance(path));

    CAutomationServer server(frame.Core(), bus);
    QStringList opened;
    server.SetFileOpener([&](const QString& p) {
        opened << p;
        frame.OpenFile(p);
    });
    ASSERT_TRUE(server.Register());
    const int before = frame.Frames().size();

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(folder.path());
    // Given by a relative name: the running program gets the whole path.
    second.start(QStringLiteral(KV_BUILD_DIR "/kestrov64"), {QStringLiteral("boiler.kv64")});
    ASSERT_TRUE(second.waitForStarted());
    ASSERT_TRUE(kvui::WaitUntil([&] { return second.state() == QProcess::NotRunning; }, 60000))
        << "the second start did not end";
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(kvui::WaitUntil([&] { return frame.Frames().size() == before + 1; }));
    EXPECT_EQ(opened, QStringList{path});
    EXPECT_EQ(frame.Frames().back()->Document()->Poll().ScanRate(), 750);

    // A file that is not there is refused, and the second start opens (and
    // reports) it itself instead.
    EXPECT_FALSE(CKestrov64App::HandToRunningInstance(folder.filePath(QStringLiteral("gone.kv64"))));
}

// A start with a window goes on the bus once its window has been painted, not
// before: the first sight of the window does not wait for the bus. A second
// start then hands its file over as ever.
TEST(HandOver, AStartWithAWindowServesTheBusOnceItsWindowIsUp)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "needs a session bus";
    const auto served = [&] { return bus.interface()->isServiceRegistered(AutomationNames::kService).value(); };
    ASSERT_FALSE(served());
    CKestrov64App app;
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_FALSE(served()) << "the window is not even painted yet";
    EXPECT_EQ(app.Automation(), nullptr);
    ASSERT_TRUE(kvui::WaitUntil(served));
    ASSERT_NE(app.Automation(), nullptr);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("pump.kv64"));
    {
        CKestrov64Doc doc(app.MainFrame()->Core());
        doc.Poll().SetScanRate(1250);
        QString error;
        ASSERT_TRUE(DocumentFile::Save(path, doc, &error)) << error.toStdString();
    }
    const int before = app.MainFrame()->Frames().size();
    EXPECT_TRUE(CKestrov64App::HandToRunningInstance(path));
    ASSERT_TRUE(kvui::WaitUntil([&] { return app.MainFrame()->Frames().size() == before + 1; }));
    EXPECT_EQ(app.MainFrame()->Frames().back()->Document()->Poll().ScanRate(), 1250);
}

} // namespace
