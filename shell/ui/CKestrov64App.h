#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class CAutomationServer;
class CMainFrame;
class DemoStart;

// The application object: reads the command line, creates the main frame,
// opens the first window and restores the auto-start configuration.
class CKestrov64App : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        bool automation = false; // --automation / -Embedding: no window
        QString documentPath;    // a document to open instead of a new window
        QString demoHost;        // --demo-connect HOST:PORT
        int demoPort = 0;
        QString screenshotDir;    // --screenshots DIR
        bool showHelp = false;    // --help, -h
        bool showVersion = false; // --version
        // Diagnostics for bench/run, only with --demo-connect: N scan windows,
        // each on a connection of its own, poll delay 0.
        int benchWindows = 0;              // --bench-windows N
        int benchQuantity = 20;            // --bench-quantity N (holding registers)
        int benchRate = 250;               // --bench-rate MS (scan rate)
        int benchForm = 0;                 // --bench-form N: one form of N live items instead
        bool exitAfterFirstValues = false; // --exit-after-first-values
        QString benchCaptureDir;           // --bench-capture DIR: each window captures every scan
        int benchSeconds = 0;              // --bench-seconds S: then capture off, counts printed, exit
        QElapsedTimer processClock;        // started first thing in main
        QString error;                     // what was wrong with the command line
    };

    static Options ParseCommandLine(const QStringList& arguments);
    // What --help and --version print; neither needs a display.
    static QString HelpText();
    static QString VersionText();

    CKestrov64App();
    ~CKestrov64App() override;

    // The start-up steps; false when the program should end at once.
    bool InitInstance(const Options& options);
    CMainFrame* MainFrame() const { return mainFrame.get(); }

    CAutomationServer* Automation() const { return automation.get(); }

    // How long a program started for automation waits for a client to take a
    // document before it ends (a client that only looked around).
    static constexpr int kAutomationStartGraceMs = 30000;

    // Hands path to a program already running on the session bus, which
    // opens it in its window; false when none runs or it did not take it.
    static bool HandToRunningInstance(const QString& path);
    static constexpr int kHandOverTimeoutMs = 5000;

private:
    // Puts the program on the session bus (when there is one and no other
    // instance serves it). A start for automation that cannot be served ends
    // at once.
    bool StartAutomation(bool automationStart);
    // A start with a window offers the service once that window has been
    // painted and the event loop has nothing else to do (or after a second
    // at the latest): registering takes a few round trips to the bus that
    // the first sight of the window need not wait for, and a client's call
    // waits on the bus until the name is there.
    void StartAutomationAfterFirstPaint();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A program started for automation ends when no client holds a document
    // and no window is open.
    void QuitWhenUnused();

    std::unique_ptr<CMainFrame> mainFrame;
    // Declared after the frame: it goes first.
    std::unique_ptr<DemoStart> demo;
    // Its documents use the frame's core: it goes before the frame.
    std::unique_ptr<CAutomationServer> automation;
    bool automationPending_ = false;
    QMetaObject::Connection idleHook_;
};
