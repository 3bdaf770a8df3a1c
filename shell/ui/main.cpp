// kestrov64: the desktop Modbus master.
#include "common/ui/TitleFit.h"
#include "shell/ui/CKestrov64App.h"
#include "shell/ui/FontWarmUp.h"
#include "shell/ui/Screenshots.h"
#include "scripts/ScanCommandLine.h"
#include "scripts/ScriptCommandLine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    // --exit-after-first-values reports the time since here.
    QElapsedTimer processClock;
    processClock.start();
    // Help and version are answered without a display. The rest of the
    // command line is read once Qt has taken its own options out of it.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    // A script run from the command line: no display, no widget.
    if (ScriptCommandLine::Wanted(raw)) {
        QCoreApplication application(argc, argv);
        return ScriptCommandLine::Main(QCoreApplication::arguments());
    }
    // A device scan from the command line: no display either.
    if (ScanCommandLine::Wanted(raw)) {
        QCoreApplication application(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Orvanti"));
        QCoreApplication::setApplicationName(QStringLiteral("Kestrov64"));
        return ScanCommandLine::Main(QCoreApplication::arguments());
    }
    const CKestrov64App::Options early = CKestrov64App::ParseCommandLine(raw);
    if (early.error.isEmpty() && (early.showHelp || early.showVersion)) {
        const QString text = early.showHelp ? CKestrov64App::HelpText() : CKestrov64App::VersionText();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    // Screenshots are taken off-screen and never touch the user's profile.
    QTemporaryDir* scratch = nullptr;
    if (raw.contains(QStringLiteral("--screenshots"))) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        scratch = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", scratch->path().toLocal8Bit());
    }
    // The fonts are read beside the making of the application and its window.
    const FontWarmUp::Reading fonts;
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Orvanti"));
    QApplication::setApplicationName(QStringLiteral("Kestrov64"));
    TitleFit::Install(); // dialog titles whole under a window manager

    CKestrov64App::Options options = CKestrov64App::ParseCommandLine(QApplication::arguments());
    options.processClock = processClock;
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "kestrov64: %s\nTry 'kestrov64 --help'.\n", qPrintable(options.error));
        return 2;
    }

    if (!options.screenshotDir.isEmpty()) {
        const int written = WriteScreenshots(options.screenshotDir);
        std::printf("%d screenshots in %s\n", written, qPrintable(options.screenshotDir));
        delete scratch;
        return written > 0 ? 0 : 1;
    }
    // A file opened from the desktop while the program runs goes to that one.
    if (!options.documentPath.isEmpty() && !options.automation && options.demoHost.isEmpty() &&
        CKestrov64App::HandToRunningInstance(options.documentPath)) {
        delete scratch;
        return 0;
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
