#include "shell/ui/DemoStart.h"

#include "forms/CFormItems.h"
#include "forms/CMMI_Item.h"

#include "forms/DemoForm.h"
#include "forms/ui/CCustomView.h"
#include "scan/CAppCore.h"
#include "link/CConnect.h"
#include "scan/CKestrov64Doc.h"
#include "scan/TextCapture.h"
#include "scan/ui/CKestrov64View.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEvent>
#include <QMdiArea>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cstdio>

// The options are copied, but the frame is held by reference and must outlive this object.
DemoStart::DemoStart(CMainFrame& frame, const CKestrov64App::Options& options, QObject* parent)
    : QObject(parent), frame_(frame), options_(options)
{
}

void DemoStart::OpenConnections()
{
    const CKestrov64App::Options& options = options_;
    CAppCore& core = frame_.Core();
    const ConnectionSettings saved = core.quickSettings;
    const int windows = std::max(1, options.benchWindows);
    if (options.benchWindows > 0 || options.benchForm > 0)
        core.SetPollDelay(0); // the scan rate alone paces the polls
    for (int n = 0; n < windows; ++n) {
        const QString host = options.demoHost;
        ConnectionSettings s = ConnectionSettings::QuickDefaults();
        // Each bench window has a link of its own, told apart by name.
        s.name = (n == 0 ? host : host + QStringLiteral("#%1").arg(n + 1)).toLatin1();
        s.address = host.toLatin1();
        s.isTcp = 1;
        s.tcpPort = options.demoPort;
        s.mode = TQ_MODE_RTU;
        s.timeout = 2000;
        s.connectInfo.window = core.NotifyToken();
        s.connectInfo.message = CAppCore::kLinkEvent;
        s.connectInfo.mode = TQ_MODE_RTU;
        s.connectInfo.timeout = 2000;
        CConnect* c = core.OpenConnection(s);
        // The user's last connection is what QuickConnect offers next time, not the demo.
        core.quickSettings = saved;
        if (!c)
            break;
        core.connectionText = host;
        links_.push_back(s.name);
    }
}

void DemoStart::Start()
{
    const CKestrov64App::Options& options = options_;
    const std::vector<QByteArray>& links = links_;
    if (options.benchForm > 0 && !links.empty()) {
        // One form of many live items instead of the scan window.
        if (CChildFrame* scan = frame_.ActiveFrame())
            scan->close();
        OpenDemoForm(links.front(), options.benchForm, options.benchRate);
        return;
    }
    const int windows = static_cast<int>(links.size());
    for (int n = 0; n < windows; ++n) {
        CChildFrame* frame = n == 0 ? frame_.ActiveFrame() : nullptr;
        if (!frame)
            frame = frame_.NewDocument();
        CKestrov64Doc* doc = frame->Document();
        // kvsim --demo moves holding registers 1 (ramp), 2 (sine) and 3 (counter).
        doc->Poll().EditRequest().function = TQ_FN_READ_HOLDING_REGISTERS;
        doc->Poll().EditRequest().address = 1;
        doc->Poll().EditRequest().quantity =
            static_cast<uint16_t>(options.benchWindows > 0 ? options.benchQuantity : 20);
        doc->Poll().EditRequest().node = 1;
        doc->Poll().SetScanRate(options.benchWindows > 0 ? options.benchRate : 250);
        doc->Poll().SetConnectionName(links[static_cast<size_t>(n)]);
        doc->UpdateTitle();
        emit doc->updateViews(CKestrov64Doc::HintDefinition);
        emit doc->updateViews(CKestrov64Doc::HintScanRate);
        if (windows == 1 && (options.benchWindows > 0 || options.exitAfterFirstValues))
            frame->showMaximized();
        else
            frame->show();
        if (n == 0 && options.exitAfterFirstValues) {
            if (auto* view = qobject_cast<QAbstractScrollArea*>(doc->scanView)) {
                firstValuesDoc_ = doc;
                firstValuesViewport_ = view->viewport();
                firstValuesViewport_->installEventFilter(this);
            }
        }
    }
    // The demo also shows a form beside the scan window, on the same link.
    const bool demoForm = windows == 1 && options.benchWindows == 0 && !options.exitAfterFirstValues;
    if (demoForm)
        OpenDemoForm(links.front(), 0, 0);
    // Every window in sight, so every one polls and paints.
    if (windows > 1 || demoForm)
        frame_.MdiArea()->tileSubWindows();
    if (demoForm)
        GiveTheFormItsWidth();
    if (!options.benchCaptureDir.isEmpty())
        StartCaptures();
    if (options.benchSeconds > 0)
        QTimer::singleShot(options.benchSeconds * 1000, this, [this] { StopAndReport(); });
}

void DemoStart::StartCaptures()
{
    QDir().mkpath(options_.benchCaptureDir);
    int n = 0;
    for (CKestrov64Doc* doc : frame_.Core().documents) {
        auto* view = qobject_cast<CKestrov64View*>(doc->scanView);
        if (!view)
            continue;
        doc->CaptureSetup().SetPath(
            QFile::encodeName(QDir(options_.benchCaptureDir)
                                  .filePath(QStringLiteral("window-%1.txt").arg(++n, 3, 10, QLatin1Char('0')))));
        doc->CaptureSetup().SetMode(0);
        QString failure;
        if (!view->Capture().Start(&failure)) {
            std::fprintf(stderr, "bench-capture: %s\n", failure.toLocal8Bit().constData());
            QApplication::exit(1);
            return;
        }
    }
}

// The end of a timed bench run: every capture closed (what was pending
// written), then per window the file and the polls it saw, for bench/run to
// hold against the lines in the file.
void DemoStart::StopAndReport()
{
    int n = 0;
    for (CKestrov64Doc* doc : frame_.Core().documents) {
        auto* view = qobject_cast<CKestrov64View*>(doc->scanView);
        QString file;
        if (view && doc->CaptureSetup().On()) {
            file = QFile::decodeName(doc->CaptureSetup().Path());
            QString failure;
            if (!view->Capture().Stop(&failure))
                std::fprintf(stderr, "bench-capture: %s\n", failure.toLocal8Bit().constData());
        }
        std::printf("bench-window %d polls %d responses %d capture %s\n", ++n, doc->Poll().PollCount(),
                    doc->Poll().ResponseCount(), file.isEmpty() ? "-" : file.toLocal8Bit().constData());
    }
    std::fflush(stdout);
    QApplication::exit(0);
}

// The first folder that holds form_tank.bmp wins. If none does, the program's own folder is
// returned, so the result is a usable path even without pictures.
QString DemoStart::PictureDir()
{
    // Installed beside the program or in its share folder; a build tree finds
    // them in the sources.
    const QString appDir = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        appDir + QStringLiteral("/res"),
        appDir + QStringLiteral("/../share/kestrov64"),
#ifdef KV_SOURCE_RES
        QStringLiteral(KV_SOURCE_RES),
#endif
    };
    for (const QString& dir : candidates)
        if (QFileInfo(dir + QStringLiteral("/form_tank.bmp")).isFile())
            return QFileInfo(dir).canonicalFilePath();
    return appDir;
}

void DemoStart::OpenDemoForm(const QByteArray& link, int benchItems, int benchRate)
{
    CAppCore& core = frame_.Core();
    // The form mode is switched on just around NewDocument and then put back, so windows opened
    // later follow the mode that was set before.
    const int32_t mode = core.formMode;
    core.formMode = 1;
    CChildFrame* form = frame_.NewDocument();
    core.formMode = mode;
    CKestrov64Doc* doc = form->Document();
    // An item count of zero selects the demo form, and the rate argument is then not used.
    if (benchItems > 0)
        DemoForm::FillBench(*doc, link, benchItems, benchRate);
    else
        DemoForm::Fill(*doc, link, PictureDir());
    doc->UpdateTitle();
    emit doc->updateViews(CKestrov64Doc::HintDefinition);
    emit doc->updateViews(CKestrov64Doc::HintScanRate);
    if (benchItems > 0)
        form->showMaximized();
    else
        form->show();
}

int DemoStart::FrameGrowth(int formWant, int areaWidth, int screenSpare)
{
    return std::max(0, std::min(formWant + kScanWindowRoom - areaWidth, screenSpare));
}

int DemoStart::FormWidth(int formWant, int areaWidth)
{
    return std::min(formWant, areaWidth - kScanWindowRoom);
}

void DemoStart::GiveTheFormItsWidth(bool grown)
{
    // Side by side, the form as wide as its items, the scan window beside it
    // with room for its values; the frame grows for that where the screen has
    // the room.
    QMdiArea* area = frame_.MdiArea();
    CChildFrame* form = nullptr;
    CChildFrame* scan = nullptr;
    for (CChildFrame* f : frame_.Frames())
        (f->FormView() ? form : scan) = f;
    const CFormItems* items = form ? CFormItems::Of(*form->Document()) : nullptr;
    if (!items || !scan)
        return;
    int right = 0;
    for (const auto& item : items->items)
        right = std::max(right, item->rect.right);
    const QSize viewport = area->viewport()->size();
    // The window's frame and a scroll bar's width around the items.
    const int want =
        right + (form->width() - form->widget()->width()) + form->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 12;
    if (!grown) {
        const int spare = frame_.screen()->availableGeometry().width() - frame_.frameGeometry().width();
        const int grow = FrameGrowth(want, viewport.width(), spare);
        if (grow > 0) {
            frame_.resize(frame_.width() + grow, frame_.height());
            QTimer::singleShot(0, this, [this] { GiveTheFormItsWidth(true); });
            return;
        }
    }
    const int width = FormWidth(want, viewport.width());
    if (width <= form->width())
        return;
    form->setGeometry(0, 0, width, viewport.height());
    scan->setGeometry(width, 0, viewport.width() - width, viewport.height());
}

bool DemoStart::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == firstValuesViewport_ && event->type() == QEvent::Paint && firstValuesDoc_ &&
        firstValuesDoc_->Poll().ResponseCount() > 0 && firstValuesDoc_->Poll().Request().result == 0) {
        // This paint draws the first reply; report once it is done.
        watched->removeEventFilter(this);
        firstValuesViewport_ = nullptr;
        const QElapsedTimer clock = options_.processClock;
        QTimer::singleShot(0, this, [clock] {
            std::printf("first-values %lld\n", static_cast<long long>(clock.isValid() ? clock.elapsed() : -1));
            std::fflush(stdout);
            QApplication::exit(0);
        });
    }
    return QObject::eventFilter(watched, event);
}
