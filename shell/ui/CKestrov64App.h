#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class CMainFrame;

// The application object: reads the command line, creates the main frame,
// opens the first window and restores the auto-start configuration.
class CKestrov64App : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        bool automation = false;   // --automation / -Embedding: no window
        QString documentPath;      // a document to open instead of a new window
        QString demoHost;          // --demo-connect HOST:PORT
        int demoPort = 0;
        QString screenshotDir;     // --screenshots DIR
        QString error;             // what was wrong with the command line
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

private:
    void StartDemo(const QString& host, int port);

    std::unique_ptr<CMainFrame> mainFrame;
};
