#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CKestrov64Doc;
class CMainFrame;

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
        QString screenshotDir; // --screenshots DIR
        // Diagnostics for bench/run, only with --demo-connect: N scan windows,
        // each on a connection of its own, poll delay 0.
        int benchWindows = 0;              // --bench-windows N
        int benchQuantity = 20;            // --bench-quantity N (holding registers)
        int benchRate = 250;               // --bench-rate MS (scan rate)
        bool exitAfterFirstValues = false; // --exit-after-first-values
        QElapsedTimer processClock;        // started first thing in main
        QString error;                     // what was wrong with the command line
    };

    static Options ParseCommandLine(const QStringList& arguments);

    CKestrov64App();
    ~CKestrov64App() override;

    // The start-up steps; false when the program should end at once.
    bool InitInstance(const Options& options);
    CMainFrame* MainFrame() const { return mainFrame.get(); }

    // Renders the main window in every display format, the traffic mode and
    // each dialog to PNG files in dir. Returns the number of files written.
    static int WriteScreenshots(const QString& dir);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Demo: the links open first, the scan windows come once the frame shows.
    std::vector<QByteArray> OpenDemoConnections(const Options& options);
    void StartDemo(const Options& options, const std::vector<QByteArray>& links);

    // --exit-after-first-values: the viewport watched for its first paint
    // that shows a reply, and the clock the reported time is read from.
    QObject* firstValuesViewport = nullptr;
    CKestrov64Doc* firstValuesDoc = nullptr;
    QElapsedTimer processClock;

    std::unique_ptr<CMainFrame> mainFrame;
};
