// The program's own road as a contender: scan documents polling through
// CConnect objects that CAppCore opened, with replies coming back the way they
// do in the program (ReplyCallback on the library's thread, a queued event to
// the connection, OnReplyReady, RouteResult, HandleReply, hint 1). Everything
// but the library's own thread runs on a QCoreApplication event loop on the
// benchmark's main thread, which the round runner drives through Wait().
#include "CorePath.h"

#include "scan/CAppCore.h"
#include "link/CConnect.h"
#include "link/ConnectionSettings.h"
#include "scan/CKestrov64Doc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <memory>

namespace kvbench {
namespace {

// The program's threshold for a quick link (CConnect).
constexpr int64_t kQuickRoundTripNs = 200'000;

// One application object for the whole process, made on first use on the
// main thread (every Start runs there). Never destroyed: the process ends
// right after the run, and tearing Qt down during static destruction buys
// nothing.
void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "modbus_bench";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

class CoreClient : public LoadGenerator
{
public:
    // Variants switch one shortcut off, to show what it is worth.
    struct Shortcuts
    {
        bool directSend = true; // the library sends from the caller's thread on an idle TCP link
        bool awakeWait = true;  // the event loop waits awake for a quick back-to-back reply
    };
    CoreClient(Target target, int links, Shortcuts shortcuts)
        : target_(std::move(target)), links_(links), shortcuts_(shortcuts)
    {
    }
    ~CoreClient() override { Stop(); }

    bool Start(std::string& error) override;
    void Stop() override;
    Counts Snapshot() const override;
    void Wait(double seconds) override;

private:
    // The scan view's part: the outstanding flag, cleared on hint 1, and the
    // timer tick, here at once (the fastest a timer could fire).
    struct Poller
    {
        CKestrov64Doc* doc = nullptr;
        bool outstanding = false;
        uint64_t failed = 0;
    };
    void OnHint(Poller& p, int hint);

    Target target_;
    int links_;
    Shortcuts shortcuts_;
    std::unique_ptr<CAppCore> app_;
    std::vector<std::unique_ptr<CKestrov64Doc>> docs_;
    std::vector<std::unique_ptr<Poller>> pollers_;
    bool stopping_ = false;
};

bool CoreClient::Start(std::string& error)
{
    EnsureApplication();
    stopping_ = false;
    // Contenders run one at a time, so the switches are set for each start.
    qputenv("TARQUEL_DIRECT_SEND", shortcuts_.directSend ? "1" : "0");
    CConnect::SetQuickRoundTripNs(shortcuts_.awakeWait ? kQuickRoundTripNs : 0);
    app_ = std::make_unique<CAppCore>();
    app_->SetPollDelay(0);

    int up = 0;
    const QMetaObject::Connection upWatch = QObject::connect(
        app_.get(), &CAppCore::linkEventArrived, [&up](qint64 event, qint64) { up += event == TQ_EVENT_LINK_UP; });
    QString failure;
    const QMetaObject::Connection failureWatch = QObject::connect(
        app_.get(), &CAppCore::message, [&failure](const QString&, const QString& text) { failure = text; });
    std::vector<QByteArray> names;
    for (int i = 0; i < links_; ++i) {
        ConnectionSettings s = ConnectionSettings::QuickDefaults();
        s.name = "bench" + QByteArray::number(i + 1);
        s.address = QByteArray::fromStdString(target_.host);
        s.tcpPort = target_.tcpPort;
        s.timeout = int32_t(target_.timeoutMs);
        s.connectInfo.timeout = target_.timeoutMs;
        if (!app_->OpenConnection(s)) {
            error = "OpenConnection failed: " + failure.toStdString();
            Stop();
            return false;
        }
        names.push_back(s.name);
    }
    // Link event 3 enables each connection's reply callback.
    if (!PumpUntil([&] { return up >= links_; }, 10000)) {
        error = std::to_string(up) + " of " + std::to_string(links_) + " core links came up";
        Stop();
        return false;
    }
    QObject::disconnect(upWatch);
    QObject::disconnect(failureWatch);

    for (int i = 0; i < links_; ++i) {
        auto doc = std::make_unique<CKestrov64Doc>(*app_);
        doc->Poll().SetConnectionName(names[size_t(i)]);
        doc->Poll().EditRequest().node = target_.unit;
        doc->Poll().EditRequest().function = 3;
        doc->Poll().EditRequest().address = target_.address;
        doc->Poll().EditRequest().quantity = target_.quantity;
        auto poller = std::make_unique<Poller>();
        poller->doc = doc.get();
        Poller* p = poller.get();
        QObject::connect(doc.get(), &CKestrov64Doc::updateViews, doc.get(), [this, p](int hint) { OnHint(*p, hint); });
        docs_.push_back(std::move(doc));
        pollers_.push_back(std::move(poller));
    }
    for (auto& p : pollers_) {
        p->doc->PollStep(p->outstanding);
        if (!p->outstanding) {
            error = "the first poll was not queued (result " + std::to_string(p->doc->Poll().Request().result) + ")";
            Stop();
            return false;
        }
    }
    return true;
}

void CoreClient::OnHint(Poller& p, int hint)
{
    if (hint != CKestrov64Doc::HintNewData)
        return;
    p.outstanding = false;
    if (p.doc->Poll().Request().result != 0)
        ++p.failed;
    if (!stopping_)
        p.doc->PollStep(p.outstanding);
}

void CoreClient::Wait(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

Counts CoreClient::Snapshot() const
{
    Counts sum;
    for (const auto& p : pollers_) {
        sum.done += uint64_t(p->doc->Poll().ResponseCount());
        sum.failed += p->failed;
    }
    return sum;
}

void CoreClient::Stop()
{
    qputenv("TARQUEL_DIRECT_SEND", "1");
    CConnect::SetQuickRoundTripNs(kQuickRoundTripNs);
    if (!app_)
        return;
    stopping_ = true;
    // Let the polls in flight come back so no reply is cut off mid-way.
    PumpUntil(
        [&] {
            for (const auto& p : pollers_)
                if (p->outstanding)
                    return false;
            return true;
        },
        3000);
    docs_.clear();
    pollers_.clear();
    app_.reset(); // closes every connection
    // Drop whatever the library posted for links that are gone now.
    QCoreApplication::processEvents();
}

} // namespace

void AddCorePathContenders(std::vector<Scenario>& scenarios, const Target& target, const std::set<std::string>& wanted,
                           int links)
{
    if (!wanted.count("core"))
        return;
    for (Scenario& s : scenarios) {
        int n = 0;
        if (s.key == "tcp1")
            n = 1;
        else if (s.key == "tcp64")
            n = links;
        else
            continue;
        const std::string label =
            n == 1 ? "core: document, CConnect, event loop" : "core: " + std::to_string(n) + " documents and CConnects";
        s.contenders.push_back(
            {"core", label, [target, n] { return std::make_unique<CoreClient>(target, n, CoreClient::Shortcuts{}); }});
        if (wanted.count("core_variants")) {
            s.contenders.push_back(
                {"core_nodirect", "core without the direct send", [target, n] {
                     return std::make_unique<CoreClient>(target, n, CoreClient::Shortcuts{false, true});
                 }});
            s.contenders.push_back(
                {"core_noawake", "core without the awake wait", [target, n] {
                     return std::make_unique<CoreClient>(target, n, CoreClient::Shortcuts{true, false});
                 }});
            s.ratios.push_back({"core", "core_nodirect"});
            s.ratios.push_back({"core", "core_noawake"});
        }
        s.ratios.push_back({"core", "libmodbus"});
        s.ratios.push_back({"core", "tarquel_hop"});
        s.targets.push_back({s.key + ".core_over_libmodbus", 1.0});
    }
}

} // namespace kvbench
