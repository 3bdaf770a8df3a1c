#pragma once

#include "shell/ui/CKestrov64App.h"

#include <QByteArray>
#include <QObject>

#include <vector>

class CKestrov64Doc;
class CMainFrame;

// The demo and the benchmark runs (--demo-connect and the --bench options):
// links to a slave opened while the main window is built, then scan windows
// on them once it shows. With --exit-after-first-values the time from the
// process start to the first painted reply is printed and the program ends.
class DemoStart : public QObject
{
    Q_OBJECT

public:
    DemoStart(CMainFrame& frame, const CKestrov64App::Options& options, QObject* parent = nullptr);

    // The links come up first; the user's last connection settings stay put.
    void OpenConnections();
    // The scan windows, one per link that opened.
    void Start();

    // The demo's layout side by side: how much the frame grows (at most the
    // screen's spare width) so that a form wanting formWant pixels and the
    // scan window's room both fit in an area of areaWidth, and the form
    // window's width in such an area.
    static constexpr int kScanWindowRoom = 500;
    static int FrameGrowth(int formWant, int areaWidth, int screenSpare);
    static int FormWidth(int formWant, int areaWidth);

private:
    // --bench-capture: each window captures every scan to a file of its own.
    void StartCaptures();
    // --bench-seconds: captures off, the counts printed, the program ends.
    void StopAndReport();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The demo's form beside its scan window, as wide as its items.
    void GiveTheFormItsWidth(bool grown = false);
    // The demo form beside the scan window, and where its pictures are.
    // With benchItems > 0: the benchmark's form of that many items instead.
    void OpenDemoForm(const QByteArray& link, int benchItems, int benchRate);
    static QString PictureDir();

    CMainFrame& frame_;
    CKestrov64App::Options options_;
    std::vector<QByteArray> links_;
    // The viewport watched for its first paint that shows a reply.
    QObject* firstValuesViewport_ = nullptr;
    CKestrov64Doc* firstValuesDoc_ = nullptr;
};
