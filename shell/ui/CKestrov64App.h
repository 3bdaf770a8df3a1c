#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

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

private:
    std::unique_ptr<CMainFrame> mainFrame;
    // Declared after the frame: it goes first.
    std::unique_ptr<DemoStart> demo;
};
