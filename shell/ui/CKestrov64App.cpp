#include "shell/ui/CKestrov64App.h"

#include "common/ui/DataExchange.h"
#include "link/CConnect.h"
#include "link/ui/CCertDlg.h"
#include "link/ui/CConnStatus.h"
#include "link/ui/CConnectDlg.h"
#include "link/ui/CDisconnectDlg.h"
#include "link/ui/CProtoDlg.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ValueFormat.h"
#include "scan/ui/CArrayDlg.h"
#include "scan/ui/CKestrov64View.h"
#include "shell/ui/CAboutDlg.h"
#include "shell/ui/CAutoStartPath.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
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
        } else if (a.startsWith(QLatin1Char('-'))) {
            o.error = QStringLiteral("unknown option ") + a;
            return o;
        } else if (o.documentPath.isEmpty()) {
            o.documentPath = a;
        }
    }
    return o;
}

bool CKestrov64App::InitInstance(const Options& options)
{
    mainFrame = std::make_unique<CMainFrame>();
    // Started for an automation client: no window and no scan window.
    if (options.automation)
        return true;
    if (!options.documentPath.isEmpty()) {
        if (!mainFrame->OpenDocumentFile(options.documentPath))
            return false;
    } else {
        mainFrame->NewDocument();
    }
    mainFrame->resize(1000, 700);
    mainFrame->show();
    if (!options.demoHost.isEmpty()) {
        // The demo shows its own connection; the saved working state stays put.
        StartDemo(options.demoHost, options.demoPort);
        return true;
    }
    // Restored once the window is on the screen, so that messages have a parent.
    QTimer::singleShot(0, mainFrame.get(), [this] { mainFrame->RestoreAutoStart(); });
    return true;
}

void CKestrov64App::StartDemo(const QString& host, int port)
{
    CAppCore& core = mainFrame->Core();
    const ConnectionSettings saved = core.quickSettings;
    ConnectionSettings s = ConnectionSettings::QuickDefaults();
    s.name = host.toLatin1();
    s.address = host.toLatin1();
    s.isTcp = 1;
    s.tcpPort = port;
    s.mode = 1;
    s.timeout = 2000;
    s.connectInfo.window = core.NotifyToken();
    s.connectInfo.message = CAppCore::kLinkEvent;
    s.connectInfo.mode = 1;
    s.connectInfo.timeout = 2000;
    CConnect* c = core.OpenConnection(s);
    // The user's last connection is what QuickConnect offers next time, not the demo.
    core.quickSettings = saved;
    if (!c)
        return;
    core.connectionText = host;
    CChildFrame* frame = mainFrame->ActiveFrame();
    if (!frame)
        frame = mainFrame->NewDocument();
    CKestrov64Doc* doc = frame->Document();
    // kvsim --demo moves holding registers 1 (ramp), 2 (sine) and 3 (counter).
    doc->scanRequest.function = 3;
    doc->scanRequest.address = 1;
    doc->scanRequest.quantity = 20;
    doc->scanRequest.node = 1;
    doc->scanRate = 250;
    doc->connectionName = s.name;
    doc->UpdateTitle();
    emit doc->updateViews(CKestrov64Doc::HintDefinition);
    emit doc->updateViews(CKestrov64Doc::HintScanRate);
    frame->showMaximized();
}

namespace
{
// Words that give every display format something to show: pi in both
// register orders, 1.0, a double, negative and large numbers.
void FillSample(CKestrov64Doc& doc, int function, int quantity)
{
    CModbusMsg& r = doc.scanRequest;
    r.function = static_cast<uint8_t>(function);
    r.address = 1;
    r.quantity = static_cast<uint16_t>(quantity);
    r.result = 0;
    const uint16_t head[] = {0x4049, 0x0FDB, 0x3F80, 0x0000, 0x0000, 0x3F80, 0x0FDB, 0x4049,
                             0x4009, 0x21FB, 0x5444, 0x2D18, 0xFFFF, 0x8000, 0x002A, 0x00FF};
    for (int i = 0; i < quantity; ++i)
        r.data[static_cast<size_t>(i)] =
            i < 16 ? head[i] : static_cast<uint16_t>(function <= 2 ? (i % 3 == 0) : (i * 1237 + 17) & 0xFFFF);
}

bool Save(QWidget* w, const QString& dir, const QString& name, int& count)
{
    // Menus and bars are brought up to date at idle time; take the picture after that.
    if (auto* frame = qobject_cast<CMainFrame*>(w))
        frame->OnIdle();
    QApplication::processEvents();
    QApplication::processEvents();
    const bool ok = w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    count += ok ? 1 : 0;
    return ok;
}
} // namespace

int CKestrov64App::WriteScreenshots(const QString& dir)
{
    QDir().mkpath(dir);
    int count = 0;
    CMainFrame frame;
    frame.resize(1000, 640);
    frame.show();
    CChildFrame* child = frame.NewDocument();
    CKestrov64Doc* doc = child->Document();
    doc->scanRate = 60000;  // no poll ticks while the pictures are taken
    emit doc->updateViews(CKestrov64Doc::HintScanRate);
    FillSample(*doc, 3, 60);
    child->resize(frame.MdiArea()->viewport()->size() - QSize(40, 30));
    emit doc->updateViews(CKestrov64Doc::HintDefinition);

    static const char* const names[DisplayFormat::Count] = {
        "binary", "hex", "unsigned", "float-lsrf", "float-msrf", "double-lsrf",
        "double-msrf", "integer", "long-lsrf", "long-msrf", "ulong-lsrf", "ulong-msrf"};
    for (int f = 0; f < DisplayFormat::Count; ++f) {
        frame.OnDisplayFormat(f);
        Save(&frame, dir, QStringLiteral("main-format-%1-%2").arg(f, 2, 10, QLatin1Char('0')).arg(names[f]), count);
    }
    frame.OnDisplayFormat(DisplayFormat::Unsigned);
    frame.OnHexAddresses();
    Save(&frame, dir, QStringLiteral("main-hex-addresses"), count);
    frame.OnHexAddresses();

    FillSample(*doc, 1, 100);
    emit doc->updateViews(CKestrov64Doc::HintDefinition);
    Save(&frame, dir, QStringLiteral("main-coils"), count);

    doc->scanRequest.result = 266;
    emit doc->updateViews(CKestrov64Doc::HintNewData);
    Save(&frame, dir, QStringLiteral("main-not-connected"), count);

    // Traffic: a few query/reply pairs of a modbus/TCP read.
    const uint8_t query[] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
    for (int n = 0; n < 12; ++n) {
        std::vector<uint16_t> words;
        for (uint8_t b : query)
            words.push_back(b);
        for (int i = 0; i < 29; ++i)
            words.push_back(static_cast<uint16_t>(0x100 | ((i * 37 + n) & 0xFF)));
        doc->AddTraffic(words.data(), static_cast<int>(words.size()));
    }
    frame.OnShowTraffic(1);
    Save(&frame, dir, QStringLiteral("main-traffic"), count);
    frame.OnShowTraffic(0);

    // The dialogs, each as it first opens.
    {
        ConnectDlgValues v;
        v.connections = CConnectDlg::BuildConnectionList({});
        v.address = "192.168.1.5";
        CConnectDlg d(v, &frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-connect"), count);
    }
    {
        ConnectDlgValues v;
        v.connections = CConnectDlg::BuildConnectionList({});
        v.selected = 3;
        CConnectDlg d(v, &frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-connect-serial"), count);
    }
    {
        CProtoDlg d(ProtoDlgValues{}, &frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-protocol"), count);
    }
    {
        CCertDlg d(CertDlgValues{"client.crt", "client.key"}, &frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-certificates"), count);
    }
    {
        const auto previous = CConnStatus::SetCallStateSource([] { return QByteArray("Dialing"); });
        CConnStatus d("5551234", &frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-connection-status"), count);
        d.reject();
        CConnStatus::SetCallStateSource(previous);
    }
    {
        CDisconnectDlg d({"192.168.1.5", "COMM1"}, &frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-disconnect"), count);
    }
    {
        CArrayDlg d(CArrayDlg::FromDocument(*doc, {"192.168.1.5", "COMM1"}), &frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-definition"), count);
    }
    {
        CAboutDlg d(&frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-about"), count);
    }
    {
        CAutoStartPath d(QStringLiteral("/home/user/plant.tst"), {}, &frame);
        d.show();
        Save(&d, dir, QStringLiteral("dialog-autostart"), count);
    }
    for (CChildFrame* f : frame.Frames())
        f->SetModified(false);
    return count;
}
