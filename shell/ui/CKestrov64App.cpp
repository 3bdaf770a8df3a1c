/*
 * Reads the command line, brings up the main frame and offers the program to others on the session
 * bus. InitInstance either serves automation clients without a window, runs a demo on its own
 * connection, or opens a window and restores the saved state from a timer. With a window, the bus
 * work is put off until the first paint is done or a second has passed, and automationPending_
 * lets only one of these two start it. A start made for clients ends through QuitWhenUnused, once
 * no document is held and the frame is hidden.
 */
#include "shell/ui/CKestrov64App.h"

#include "automation/AutomationNames.h"
#include "automation/CAutomationServer.h"
#include "scan/CKestrov64Doc.h"
#include "shell/DesktopFile.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/DemoStart.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusError>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

// Both are defined here, where the classes held by the unique_ptr members are complete, as
// deleting them requires.
CKestrov64App::CKestrov64App() = default;
CKestrov64App::~CKestrov64App() = default;

// Stops at the first bad argument with its message in error; what was read before it stays in the
// result. Help and version are only noted as flags for the caller.
CKestrov64App::Options CKestrov64App::ParseCommandLine(const QStringList& arguments)
{
    Options o;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const QString lower = a.toLower();
        // Only these switches are compared without regard to case. They have to come before the
        // plain file argument below, since "/automation" has no dash and would be taken for a
        // path.
        if (lower == QLatin1String("--automation") || lower == QLatin1String("-automation") ||
            lower == QLatin1String("/automation") || lower == QLatin1String("-embedding") ||
            lower == QLatin1String("/embedding") || lower == QLatin1String("--embedding")) {
            o.automation = true;
        } else if (a == QLatin1String("--demo-connect") || a == QLatin1String("--screenshots") ||
                   a == QLatin1String("--bench-capture")) {
            // Only the presence of a value is checked, not its look: "--screenshots --help" takes
            // "--help" as the folder.
            if (i + 1 >= arguments.size()) {
                o.error = a + QStringLiteral(" needs a value");
                return o;
            }
            const QString value = arguments[++i];
            if (a == QLatin1String("--screenshots")) {
                o.screenshotDir = value;
                continue;
            }
            if (a == QLatin1String("--bench-capture")) {
                o.benchCaptureDir = value;
                continue;
            }
            // The last colon divides, so an address with colons of its own works: "::1:502" gives
            // host "::1" and port 502. A colon in first place means an empty host and is refused,
            // as ok stays false.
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
                   a == QLatin1String("--bench-rate") || a == QLatin1String("--bench-seconds") ||
                   a == QLatin1String("--bench-form")) {
            // Diagnostics for bench/run: several demo windows at a chosen load.
            bool ok = false;
            // A missing value leaves ok false and so gets the same message as a bad number.
            const int n = i + 1 < arguments.size() ? arguments[++i].toInt(&ok) : 0;
            // The last value, 600000, is the limit for --bench-rate, which is the remaining case
            // both here and in the assignment below. An option added to the condition above but
            // not to these two chains would be stored as the rate.
            const int most = a == QLatin1String("--bench-windows")    ? 200
                             : a == QLatin1String("--bench-quantity") ? 125
                             : a == QLatin1String("--bench-seconds")  ? 3600
                             : a == QLatin1String("--bench-form")     ? 2000
                                                                      : 600000;
            // The limits themselves are allowed: 125 passes for --bench-quantity, 126 does not.
            if (!ok || n < 1 || n > most) {
                o.error = a + QStringLiteral(" wants a number from 1 to ") + QString::number(most);
                return o;
            }
            (a == QLatin1String("--bench-windows")    ? o.benchWindows
             : a == QLatin1String("--bench-quantity") ? o.benchQuantity
             : a == QLatin1String("--bench-seconds")  ? o.benchSeconds
             : a == QLatin1String("--bench-form")     ? o.benchForm
                                                      : o.benchRate) = n;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.showHelp = true;
        } else if (a == QLatin1String("--version")) {
            o.showVersion = true;
        } else if (a == QLatin1String("--exit-after-first-values")) {
            o.exitAfterFirstValues = true;
        } else if (a.startsWith(QLatin1Char('-'))) {
            // Known options have been dealt with above, so this test must stay behind them. A file
            // whose name begins with a dash needs a path in front, such as "./-a.kv64".
            o.error = QStringLiteral("unknown option ") + a;
            return o;
        } else if (o.documentPath.isEmpty()) {
            // The first plain argument is kept; further ones are passed over without an error.
            o.documentPath = a;
        }
    }
    // Tested after the loop, so that --demo-connect may stand anywhere on the line, also behind
    // the options that need it.
    if ((o.benchWindows > 0 || o.benchForm > 0 || o.exitAfterFirstValues || !o.benchCaptureDir.isEmpty() ||
         o.benchSeconds > 0) &&
        o.demoHost.isEmpty())
        o.error = QStringLiteral("--bench-windows and --exit-after-first-values need --demo-connect");
    return o;
}

// False comes only from a document that could not be opened; StartAutomation returns true even
// when the bus cannot be used.
bool CKestrov64App::InitInstance(const Options& options)
{
    mainFrame = std::make_unique<CMainFrame>();
    // Started for an automation client: no window and no scan window.
    if (options.automation)
        return StartAutomation(true);
    // The demo's links come up while the window is being built.
    if (!options.demoHost.isEmpty()) {
        demo = std::make_unique<DemoStart>(*mainFrame, options);
        demo->OpenConnections();
    }
    // The frame is shown first: a new window takes its size from the frame's
    // laid-out area, which a frame not yet shown does not have.
    mainFrame->resize(1000, 700);
    mainFrame->show();
    // A configuration or a register pattern is opened once the window is up
    // (it may ask questions); a document opens at once, as the window.
    const DesktopFile::Kind kind =
        options.documentPath.isEmpty() ? DesktopFile::Kind::Document : DesktopFile::KindOf(options.documentPath);
    // The kind is Document for an empty path as well, hence the second test. An empty path, a
    // configuration and a pattern all begin with a new document window.
    if (kind == DesktopFile::Kind::Document && !options.documentPath.isEmpty()) {
        if (!mainFrame->OpenDocumentFile(options.documentPath, true))
            return false;
    } else {
        mainFrame->NewDocument();
    }
    StartAutomationAfterFirstPaint();
    if (demo) {
        // The demo shows its own connection; the saved working state stays put.
        demo->Start();
        return true;
    }
    // Restored once the window is on the screen, so that messages have a parent.
    QTimer::singleShot(0, mainFrame.get(), [this, kind, path = options.documentPath] {
        // A configuration named on the command line takes the place of the auto-start one. A
        // pattern does not: the saved state is restored first, and the pattern is opened after it,
        // when the restored windows are there.
        if (kind != DesktopFile::Kind::Configuration)
            mainFrame->RestoreAutoStart();
        if (kind != DesktopFile::Kind::Document)
            mainFrame->OpenFile(path);
    });
    return true;
}

// Two ways lead to StartAutomation: the first paint followed by an idle moment, and a timer for
// the case that no paint arrives within a second. The flag is set before either can fire, and
// whichever comes first clears it.
void CKestrov64App::StartAutomationAfterFirstPaint()
{
    automationPending_ = true;
    mainFrame->installEventFilter(this);
    QTimer::singleShot(1000, this, [this] {
        if (!automationPending_)
            return;
        // The paint may have got as far as the idle hook or not have come at all, so both the
        // filter and the hook are taken away; removing one that is not there does no harm.
        mainFrame->removeEventFilter(this);
        QObject::disconnect(idleHook_);
        automationPending_ = false;
        StartAutomation(false);
    });
}

bool CKestrov64App::eventFilter(QObject* watched, QEvent* event)
{
    if (automationPending_ && watched == mainFrame.get() && event->type() == QEvent::Paint) {
        // One paint is enough; with the filter left in place each further one would connect
        // another hook. The frame has not yet handled this event, as a filter sees it first, so
        // the start waits until the event loop is about to sleep.
        mainFrame->removeEventFilter(this);
        if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
            idleHook_ = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                // The signal comes each time the loop goes to sleep, so the hook removes itself
                // before doing the work.
                QObject::disconnect(idleHook_);
                if (!automationPending_)
                    return;
                automationPending_ = false;
                StartAutomation(false);
            });
        }
    }
    // The paint is only watched and goes on to the frame.
    return QObject::eventFilter(watched, event);
}

// automationStart tells a start made for clients from one with a window. With a window, a missing
// bus or a failed registration is passed over and the program goes on without automation; without
// one, it is reported and leads to the end of the program.
bool CKestrov64App::StartAutomation(bool automationStart)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    QString error;
    if (bus.isConnected()) {
        automation = std::make_unique<CAutomationServer>(mainFrame->Core(), bus);
        automation->SetWindowMaker([this](std::unique_ptr<CKestrov64Doc>& doc, QString*) {
            // The frame first, so that the window is sized to its area.
            if (!mainFrame->isVisible()) {
                // A start for clients left InitInstance before the frame was sized and shown, so
                // the first document does it here, with the same size.
                mainFrame->resize(1000, 700);
                mainFrame->show();
            }
            mainFrame->AdoptDocument(std::move(doc));
            return true;
        });
        // A file handed over by another start of the program (a double-click
        // in a file manager while this one runs).
        automation->SetFileOpener([this](const QString& path) {
            if (!mainFrame->isVisible()) {
                mainFrame->resize(1000, 700);
                mainFrame->show();
            }
            mainFrame->raise();
            mainFrame->activateWindow();
            mainFrame->OpenFile(path);
        });
        // Another instance may serve the clients: this one's windows stay its own.
        if (!automation->Register(&error))
            automation.reset();
    } else {
        error = bus.lastError().message();
    }
    if (!automationStart)
        return true;
    // Null both without a session bus and after a failed registration.
    if (!automation) {
        // Started for clients that cannot reach it: nothing to wait for.
        std::fprintf(stderr, "kestrov64: cannot serve automation clients: %s\n", qPrintable(error));
        QTimer::singleShot(0, this, [this] { QuitWhenUnused(); });
        return true;
    }
    // Three occasions to ask whether the program is still needed: the server reports released
    // documents, the last window closes, or the grace time ends, which covers a client that never
    // took a document. None of them quits by itself; QuitWhenUnused looks at the state first.
    connect(automation.get(), &CAutomationServer::documentsReleased, this, [this] { QuitWhenUnused(); });
    connect(qApp, &QGuiApplication::lastWindowClosed, this, [this] { QuitWhenUnused(); });
    QTimer::singleShot(kAutomationStartGraceMs, this, [this] { QuitWhenUnused(); });
    return true;
}

// True only when the other instance has answered the call. With no bus, a free name, an error
// reply or no answer in time the result is false, and the file has not been confirmed as opened
// there.
bool CKestrov64App::HandToRunningInstance(const QString& path)
{
    // Asked only when the name is taken: a call to a free name would start
    // the program once more through its activation file.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(AutomationNames::kService))
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(AutomationNames::kService, AutomationNames::kFactoryPath,
                                       QStringLiteral("org.orvanti.Kestrov64.Factory"), QStringLiteral("OpenFile"));
    // Made absolute here because the other process has its own working folder: "a.kv64" given in
    // /data is sent as "/data/a.kv64".
    call << QFileInfo(path).absoluteFilePath();
    // Waits for the answer up to the time limit; a timeout comes back as an error message, not as
    // a reply.
    return bus.call(call, QDBus::Block, kHandOverTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

void CKestrov64App::QuitWhenUnused()
{
    // Looked at again a moment later: the reply to the call that released
    // the last document goes out first, and a client may take a new one.
    QTimer::singleShot(200, this, [this] {
        // Without a server no client can hold a document, which counts as none. A visible frame
        // keeps the program running even when all clients have let go.
        const int held = automation ? automation->HeldDocuments() : 0;
        if (held == 0 && !mainFrame->isVisible())
            QCoreApplication::quit();
    });
}

QString CKestrov64App::VersionText()
{
    return QStringLiteral("Kestrov64 %1\n").arg(QLatin1String(KV_VERSION));
}

QString CKestrov64App::HelpText()
{
    // The same rule as in SettingsFile::DefaultPath, but no folder is created for a mere help
    // text. The two have to change together, or the help names the wrong place.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    config += QStringLiteral("/Orvanti");
    // The one arg call fills both places marked %1: with XDG_CONFIG_HOME set to /cfg they read
    // /cfg/Orvanti/kv64-8.cfg and /cfg/Orvanti/Kestrov64.conf.
    return QStringLiteral("Usage: kestrov64 [OPTION]... [FILE]\n"
                          "Kestrov64, an interactive Modbus master: scan windows poll coils, inputs and registers\n"
                          "of slave devices over serial lines, modems, TCP, TLS and TelNet.\n"
                          "\n"
                          "  FILE                     open a scan document or custom form (.kv64), restore\n"
                          "                           a configuration (.tst) or load a register pattern\n"
                          "                           (.pat) into the active window's Preset Regs; a\n"
                          "                           program already running opens it in its window\n"
                          "  --automation, -Embedding\n"
                          "                           start without a window for automation clients\n"
                          "                           (session bus name org.orvanti.Kestrov64); it ends\n"
                          "                           when they have released their documents\n"
                          "  --demo-connect HOST:PORT\n"
                          "                           open a scan window on holding registers 1-20 of\n"
                          "                           device 1 at HOST:PORT, polled every 250 ms, and\n"
                          "                           a custom form beside it on the same values\n"
                          "  --screenshots DIR        write pictures of the main window and dialogs to DIR\n"
                          "  --run-script FILE --connect URL [--loops N] [--delay MS] [--log FILE] [--junit FILE]\n"
                          "                           run a test script without a window and exit 0 (all\n"
                          "                           passed), 1 (a step failed) or 2 (usage, connection);\n"
                          "                           kestrov64 --run-script x --help tells more\n"
                          "  --scan URL [--slaves LIST] [--probe PROBE] [--timeout MS] [--ranges] [--json]\n"
                          "                           find the slaves that answer on a line and exit 0\n"
                          "                           (one or more answered), 1 (none) or 2 (usage,\n"
                          "                           connection); kestrov64 --scan x --help tells more\n"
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
