#include "shell/ui/CKestrov64App.h"

#include "shell/ui/CMainFrame.h"
#include "shell/ui/DemoStart.h"

#include <QDir>
#include <QTimer>

CKestrov64App::CKestrov64App() = default;
CKestrov64App::~CKestrov64App() = default;

CKestrov64App::Options CKestrov64App::ParseCommandLine(const QStringList& arguments)
{
    Options o;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const QString lower = a.toLower();
        if (lower == QLatin1String("--automation") || lower == QLatin1String("-automation") ||
            lower == QLatin1String("/automation") || lower == QLatin1String("-embedding") ||
            lower == QLatin1String("/embedding") || lower == QLatin1String("--embedding")) {
            o.automation = true;
        } else if (a == QLatin1String("--demo-connect") || a == QLatin1String("--screenshots")) {
            if (i + 1 >= arguments.size()) {
                o.error = a + QStringLiteral(" needs a value");
                return o;
            }
            const QString value = arguments[++i];
            if (a == QLatin1String("--screenshots")) {
                o.screenshotDir = value;
                continue;
            }
            const int colon = value.lastIndexOf(QLatin1Char(':'));
            bool ok = false;
            const int port = colon > 0 ? value.mid(colon + 1).toInt(&ok) : 0;
            if (!ok || port <= 0 || port > 65535) {
                o.error = QStringLiteral("--demo-connect wants HOST:PORT, not ") + value;
                return o;
            }
            o.demoHost = value.left(colon);
            o.demoPort = port;
        } else if (a == QLatin1String("--bench-windows") || a == QLatin1String("--bench-quantity") ||
                   a == QLatin1String("--bench-rate") || a == QLatin1String("--bench-form")) {
            // Diagnostics for bench/run: several demo windows at a chosen load.
            bool ok = false;
            const int n = i + 1 < arguments.size() ? arguments[++i].toInt(&ok) : 0;
            const int most = a == QLatin1String("--bench-windows")    ? 200
                             : a == QLatin1String("--bench-quantity") ? 125
                             : a == QLatin1String("--bench-form")     ? 2000
                                                                      : 600000;
            if (!ok || n < 1 || n > most) {
                o.error = a + QStringLiteral(" wants a number from 1 to ") + QString::number(most);
                return o;
            }
            (a == QLatin1String("--bench-windows")    ? o.benchWindows
             : a == QLatin1String("--bench-quantity") ? o.benchQuantity
             : a == QLatin1String("--bench-form")     ? o.benchForm
                                                      : o.benchRate) = n;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.showHelp = true;
        } else if (a == QLatin1String("--version")) {
            o.showVersion = true;
        } else if (a == QLatin1String("--exit-after-first-values")) {
            o.exitAfterFirstValues = true;
        } else if (a.startsWith(QLatin1Char('-'))) {
            o.error = QStringLiteral("unknown option ") + a;
            return o;
        } else if (o.documentPath.isEmpty()) {
            o.documentPath = a;
        }
    }
    if ((o.benchWindows > 0 || o.benchForm > 0 || o.exitAfterFirstValues) && o.demoHost.isEmpty())
        o.error = QStringLiteral("--bench-windows and --exit-after-first-values need --demo-connect");
    return o;
}

bool CKestrov64App::InitInstance(const Options& options)
{
    mainFrame = std::make_unique<CMainFrame>();
    // Started for an automation client: no window and no scan window.
    if (options.automation)
        return true;
    // The demo's links come up while the window is being built.
    if (!options.demoHost.isEmpty()) {
        demo = std::make_unique<DemoStart>(*mainFrame, options);
        demo->OpenConnections();
    }
    if (!options.documentPath.isEmpty()) {
        if (!mainFrame->OpenDocumentFile(options.documentPath))
            return false;
    } else {
        mainFrame->NewDocument();
    }
    mainFrame->resize(1000, 700);
    mainFrame->show();
    if (demo) {
        // The demo shows its own connection; the saved working state stays put.
        demo->Start();
        return true;
    }
    // Restored once the window is on the screen, so that messages have a parent.
    QTimer::singleShot(0, mainFrame.get(), [this] { mainFrame->RestoreAutoStart(); });
    return true;
}

QString CKestrov64App::VersionText()
{
    return QStringLiteral("Kestrov64 %1\n").arg(QLatin1String(KV_VERSION));
}

QString CKestrov64App::HelpText()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    config += QStringLiteral("/Orvanti");
    return QStringLiteral("Usage: kestrov64 [OPTION]... [DOCUMENT]\n"
                          "Kestrov64, an interactive Modbus master: scan windows poll coils, inputs and registers\n"
                          "of slave devices over serial lines, modems, TCP, TLS and TelNet.\n"
                          "\n"
                          "  DOCUMENT                 open this scan document instead of a new window\n"
                          "  --automation, -Embedding start without a window for automation clients\n"
                          "  --demo-connect HOST:PORT open a scan window on holding registers 1-20 of\n"
                          "                           device 1 at HOST:PORT, polled every 250 ms, and\n"
                          "                           a custom form beside it on the same values\n"
                          "  --screenshots DIR        write pictures of the main window and dialogs to DIR\n"
                          "  -h, --help               show this help and exit\n"
                          "  --version                show the version and exit\n"
                          "\n"
                          "The demo: ./run --demo in the source tree starts the simulated slave kvsim\n"
                          "on 127.0.0.1 and the program connected to it.\n"
                          "\n"
                          "Settings: %1/kv64-8.cfg (general settings, written at exit)\n"
                          "          %1/Kestrov64.conf (bars, recent files, COM port table, modems)\n")
        .arg(config);
}
