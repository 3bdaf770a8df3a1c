// kestrov64: the desktop Modbus master.
#include "shell/ui/CKestrov64App.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // --exit-after-first-values reports the time since here.
    QElapsedTimer processClock;
    processClock.start();
    // Screenshots are taken off-screen and never touch the user's profile.
    QTemporaryDir* scratch = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshots") == 0) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            scratch = new QTemporaryDir;
            qputenv("XDG_CONFIG_HOME", scratch->path().toLocal8Bit());
        }
    }
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Orvanti"));
    QApplication::setApplicationName(QStringLiteral("Kestrov64"));

    CKestrov64App::Options options = CKestrov64App::ParseCommandLine(QApplication::arguments());
    options.processClock = processClock;
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "kestrov64: %s\n", qPrintable(options.error));
        return 2;
    }
    if (!options.screenshotDir.isEmpty()) {
        const int written = CKestrov64App::WriteScreenshots(options.screenshotDir);
        std::printf("%d screenshots in %s\n", written, qPrintable(options.screenshotDir));
        delete scratch;
        return written > 0 ? 0 : 1;
    }
    int result = 1;
    {
        CKestrov64App app;
        if (!app.InitInstance(options))
            return 1;
        // Without a window (automation start) the program waits for clients.
        QApplication::setQuitOnLastWindowClosed(!options.automation);
        result = QApplication::exec();
    }
    return result;
}
