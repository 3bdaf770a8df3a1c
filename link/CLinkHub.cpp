#include "link/CLinkHub.h"

#include "link/CConnect.h"
#include "link/CModbusMsg.h"
#include "link/IRequester.h"
#include "link/ProtocolMode.h"
#include "link/ResultText.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <cstring>
#include <mutex>

// Table lock held.
void NotifyLinkEventThunk(CLinkHub* app, int64_t event, int64_t value)
{
    app->EnqueueNote({nullptr, event, value});
}

namespace {

// ReplyCallback and link events arrive on the library's thread. They only
// look up their target here and post to it while holding the lock, so a
// target that is being destroyed (it removes itself under the same lock
// first) can never be posted to.
struct HandleEntry
{
    CLinkHub* app;
    int64_t handle;
    CConnect* connection;
};

std::mutex& TableMutex()
{
    static std::mutex m;
    return m;
}

std::vector<HandleEntry>& HandleTable()
{
    static std::vector<HandleEntry> table;
    return table;
}

std::vector<CLinkHub*>& LiveApps()
{
    static std::vector<CLinkHub*> apps;
    return apps;
}

void NotifyLinkEvent(void* context, uint32_t message, int64_t event, int64_t value)
{
    if (message != CLinkHub::kLinkEvent)
        return;
    std::lock_guard lock(TableMutex());
    auto* app = static_cast<CLinkHub*>(context);
    const auto& apps = LiveApps();
    if (std::find(apps.begin(), apps.end(), app) == apps.end())
        return;
    NotifyLinkEventThunk(app, event, value);
}

// One posted event drains every note queued meanwhile: under load the library
// finishes exchanges on many links in one go, and a post per reply would cost
// an allocation and a wake-up of the UI thread each.
QEvent::Type DrainEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

const QString kCaption = QStringLiteral("Kestrov64");

// Tells the core that this is a spin (less power, the sibling thread of the
// core runs on).
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

} // namespace

CLinkHub::CLinkHub(QObject* parent) : QObject(parent)
{
    {
        std::lock_guard lock(TableMutex());
        LiveApps().push_back(this);
    }
    notifyToken_ = TqRegisterNotifyTarget(&NotifyLinkEvent, this);
    SetPollDelay(kDefaultPollDelay);
}

CLinkHub::~CLinkHub()
{
    {
        std::lock_guard lock(TableMutex());
        auto& apps = LiveApps();
        apps.erase(std::remove(apps.begin(), apps.end(), this), apps.end());
        auto& table = HandleTable();
        table.erase(std::remove_if(table.begin(), table.end(), [this](const HandleEntry& e) { return e.app == this; }),
                    table.end());
    }
    TqUnregisterNotifyTarget(notifyToken_);
    connections.clear();
}

void CLinkHub::PublishHandles()
{
    std::lock_guard lock(TableMutex());
    auto& table = HandleTable();
    table.erase(std::remove_if(table.begin(), table.end(), [this](const HandleEntry& e) { return e.app == this; }),
                table.end());
    for (const auto& c : connections)
        if (c->handle != -1)
            table.push_back({this, c->handle, c.get()});
    DropNotesNotInTable();
}

void CLinkHub::DropNotesNotInTable()
{
    const auto& table = HandleTable();
    for (Note& n : notes_) {
        if (!n.connection)
            continue;
        const bool listed = std::any_of(table.begin(), table.end(),
                                        [&n](const HandleEntry& e) { return e.connection == n.connection; });
        if (!listed)
            n = Note{};
    }
}

namespace {
// The hub whose reply this thread is reading in TakeReplyAndHandle.
thread_local const CLinkHub* handlingHere = nullptr;
} // namespace

int32_t CLinkHub::TakeReplyAndHandle(int64_t handle)
{
    handlingHere = this;
    const int32_t took = TqTakeReply(handle);
    handlingHere = nullptr;
    if (took == 1)
        DrainNotes();
    return took;
}

void CLinkHub::EnqueueNote(const Note& note)
{
    notes_.push_back(note);
    notesQueued_.fetch_add(1, std::memory_order_release);
    if (drainPosted_ || handlingHere == this)
        return;
    drainPosted_ = true;
    QCoreApplication::postEvent(this, new QEvent(DrainEventType()));
}

void CLinkHub::AwaitQuickReplies()
{
    const uint32_t seen = notesQueued_.load(std::memory_order_acquire);
    {
        std::lock_guard lock(TableMutex());
        if (drainPosted_)
            return; // a reply is already waiting to be handled
    }
    CConnect* awaited = nullptr;
    int64_t dueBy = 0;
    for (const auto& c : connections) {
        const int64_t due = c->ReplyDueBy();
        if (due > dueBy) {
            dueBy = due;
            awaited = c.get();
        }
    }
    if (!awaited)
        return;
    ++awakeWaits_.waits;
    // The reply is read here as soon as it is in: neither thread sleeps for
    // it, and the library's thread is not woken to hand it over. An exchange
    // the library's thread holds (a secure link, say) comes from there: then
    // only watch for its note.
    bool readHere = true;
    const auto how = QuickReplyTiming::SpinUntil(dueBy, [&] {
        if (notesQueued_.load(std::memory_order_acquire) != seen)
            return true;
        ++awakeWaits_.turns;
        const int32_t took = readHere ? TqTakeReply(awaited->handle) : 2;
        readHere = took == 0;
        if (took != 1)
            CpuRelax();
        return false;
    });
    if (how == QuickReplyTiming::Wait::Caught)
        ++awakeWaits_.paidOff;
    awaited->AwakeWaitEnded(how);
}

bool CLinkHub::AwaitReply(const QByteArray& name, int64_t budgetNs)
{
    const CConnect* link = FindConnection(name);
    if (!link || !link->ExchangeOut() || budgetNs <= 0)
        return false;
    const int64_t dueBy = QuickReplyTiming::Now() + budgetNs;
    uint32_t seen = notesQueued_.load(std::memory_order_acquire);
    bool readHere = true;
    for (;;) {
        // Notes of the link coming up and the like are handled on the way.
        if (const uint32_t queued = notesQueued_.load(std::memory_order_acquire); queued != seen) {
            seen = queued;
            DrainNotes();
        }
        // Looked up each turn: a handler may have closed the link.
        const CConnect* c = FindConnection(name);
        if (!c)
            return false;
        if (!c->ExchangeOut())
            return true;
        const int32_t took = readHere ? TakeReplyAndHandle(c->handle) : 2;
        if (took == 1)
            return true;
        // 2: the library's thread holds the exchange; its note is watched for.
        readHere = took == 0;
        if (QuickReplyTiming::Now() >= dueBy)
            return false;
        CpuRelax();
    }
}

bool CLinkHub::NoteWaiting() const
{
    std::lock_guard lock(TableMutex());
    return drainPosted_;
}

bool CLinkHub::event(QEvent* e)
{
    if (e->type() == DrainEventType()) {
        DrainNotes();
        return true;
    }
    return QObject::event(e);
}

void CLinkHub::DrainNotes()
{
    // Only what is queued now: notes that come in while these are handled
    // post a drain of their own. So a nested event loop (a modal dialog opened
    // from a reply handler) keeps receiving replies, and the queue is never
    // drained twice over.
    size_t count = 0;
    {
        std::lock_guard lock(TableMutex());
        drainPosted_ = false;
        count = notes_.size();
    }
    for (; count > 0; --count) {
        Note n{};
        {
            std::lock_guard lock(TableMutex());
            if (notes_.empty())
                return; // a nested drain took the rest
            n = notes_.front();
            notes_.pop_front();
        }
        if (n.connection)
            n.connection->OnReplyReady(static_cast<int32_t>(n.event), static_cast<int32_t>(n.value));
        else if (n.event != 0)
            OnLinkEvent(n.event, n.value);
    }
}

void CLinkHub::ForgetConnection(const CConnect* connection)
{
    std::lock_guard lock(TableMutex());
    auto& table = HandleTable();
    table.erase(std::remove_if(table.begin(), table.end(),
                               [connection](const HandleEntry& e) { return e.connection == connection; }),
                table.end());
    for (CLinkHub* app : LiveApps())
        for (Note& n : app->notes_)
            if (n.connection == connection)
                n = Note{};
}

void CLinkHub::ReplyCallback(uint32_t handle, int32_t value1, int32_t value2)
{
    std::lock_guard lock(TableMutex());
    const int64_t wanted = static_cast<int64_t>(handle); // zero-extended
    for (const HandleEntry& e : HandleTable()) {
        if (e.handle == wanted) {
            e.app->EnqueueNote({e.connection, value1, value2});
            return;
        }
    }
}

namespace {

// Byte-for-byte equality, cheapest test first: every poll looks its
// connection up by name, and the names usually differ in length or in their
// last character ("Plant 1", "Plant 2"), or are one shared buffer (a
// document's name is a copy of its connection's).
bool SameName(const QByteArray& a, const QByteArray& b)
{
    const qsizetype n = a.size();
    if (n != b.size())
        return false;
    const char* pa = a.constData();
    const char* pb = b.constData();
    if (pa == pb || n == 0)
        return true;
    return pa[n - 1] == pb[n - 1] && std::memcmp(pa, pb, static_cast<size_t>(n - 1)) == 0;
}

} // namespace

void CLinkHub::LogFrames(const std::vector<LinkFrame>& frames)
{
    if (frames.empty())
        return;
    frameLog.Add(frames);
    emit framesLogged();
}

CConnect* CLinkHub::FindConnection(const QByteArray& name) const
{
    for (const auto& c : connections)
        if (SameName(c->settings.name, name))
            return c.get();
    return nullptr;
}

bool CLinkHub::CarriesWide32(const QByteArray& name) const
{
    const CConnect* c = FindConnection(name);
    return c && IsWide32Mode(c->settings.mode);
}

CConnect* CLinkHub::FindConnectionByHandle(int64_t handle) const
{
    for (const auto& c : connections)
        if (c->handle == handle)
            return c.get();
    return nullptr;
}

bool CLinkHub::IsConnectionOpen(const QByteArray& name) const
{
    const CConnect* c = FindConnection(name);
    return c && c->handle != -1;
}

Submitted CLinkHub::SubmitRequest(std::unique_ptr<CModbusMsg> record)
{
    CModbusMsg& r = *record;
    const SubmitOutcome outcome = Submit(r, record);
    return {outcome, outcome == SubmitOutcome::Refused ? std::move(record) : nullptr};
}

SubmitOutcome CLinkHub::SubmitEmbedded(CModbusMsg& record)
{
    std::unique_ptr<CModbusMsg> none;
    return Submit(record, none);
}

// owned is either empty or holds record; it stays with the caller unless the
// record is queued.
SubmitOutcome CLinkHub::Submit(CModbusMsg& record, std::unique_ptr<CModbusMsg>& owned)
{
    CConnect* c = FindConnection(record.connectionName);
    if (!c)
        return SubmitOutcome::Refused;
    if (!record.isTransparent) {
        for (const CConnect::Entry& q : c->queue) {
            if (q.record->SameRequest(record)) {
                record.result = ResultCode::MessageOverrun;
                return SubmitOutcome::Refused;
            }
        }
    }
    c->queue.push_back({&record, std::move(owned)});
    if (c->busy == 1)
        return SubmitOutcome::Queued;
    c->SendHead();
    // c may have been closed by an owner's reply handler meanwhile; it is only
    // deleted later then, so asking it is safe. The record itself may be gone:
    // only its address is compared.
    return c->Holds(&record) ? SubmitOutcome::Queued : SubmitOutcome::Finished;
}

void CLinkHub::RouteResult(std::unique_ptr<CModbusMsg> record)
{
    if (IRequester* owner = FindRequester(record->ownerId))
        owner->HandleReply(std::move(record));
}

void CLinkHub::RouteEmbedded(CModbusMsg& record)
{
    // A lent record never reaches here without its owner (owners withdraw
    // their records first).
    if (IRequester* owner = FindRequester(record.ownerId))
        owner->HandleEmbeddedReply(record);
}

std::vector<std::unique_ptr<CModbusMsg>> CLinkHub::WithdrawRequests(int32_t ownerId)
{
    std::vector<std::unique_ptr<CModbusMsg>> all;
    for (const auto& c : connections) {
        auto mine = c->WithdrawOwner(ownerId);
        std::move(mine.begin(), mine.end(), std::back_inserter(all));
    }
    return all;
}

bool CLinkHub::Withdraw(const CModbusMsg* record)
{
    for (const auto& c : connections)
        if (c->Withdraw(record))
            return true;
    return false;
}

void CLinkHub::Disconnect(CConnect* connection)
{
    const auto it = std::find_if(connections.begin(), connections.end(),
                                 [connection](const auto& c) { return c.get() == connection; });
    if (it == connections.end())
        return;
    std::unique_ptr<CConnect> owned = std::move(*it);
    connections.erase(it);
    PublishHandles();
    owned->Shutdown();
    // Closed from inside its own reply processing: free it once that unwinds.
    if (owned->IsDispatching())
        owned.release()->deleteLater();
    emit connectionsChanged();
}

void CLinkHub::DisconnectByName(QByteArray name)
{
    if (CConnect* c = FindConnection(name))
        Disconnect(c);
    ReleaseDocuments(name);
}

void CLinkHub::ReleaseDocuments(const QByteArray& name)
{
    const auto requesters = requesters_; // a hint handler may close a document
    for (IRequester* r : requesters) {
        // One released earlier in this loop may have taken another with it.
        if (std::find(requesters_.begin(), requesters_.end(), r) == requesters_.end())
            continue;
        if (r->ConnectionName() == name)
            r->ConnectionClosed();
    }
}

void CLinkHub::AssignConnectionToIdleDocuments(const QByteArray& name)
{
    const auto requesters = requesters_;
    for (IRequester* r : requesters)
        if (r->ConnectionName().isEmpty())
            r->ConnectionOpened(name);
}

QByteArray CLinkHub::LastConnectionName() const
{
    return connections.empty() ? QByteArray() : connections.back()->settings.name;
}

CConnect* CLinkHub::AddConnection(int64_t handle, const ConnectionSettings& settings)
{
    connections.push_back(std::make_unique<CConnect>(*this, handle, settings));
    if (!dispatcherHooked_) {
        if (auto* dispatcher = QAbstractEventDispatcher::instance(thread())) {
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CLinkHub::AwaitQuickReplies,
                    Qt::DirectConnection);
            dispatcherHooked_ = true;
        }
    }
    CConnect* c = connections.back().get();
    lastOpened_ = settings;
    PublishHandles();
    emit connectionsChanged();
    return c;
}

void CLinkHub::ConnectionReady(CConnect* c)
{
    EnableModbusCallback(c->handle, &CLinkHub::ReplyCallback);
    AssignConnectionToIdleDocuments(c->settings.name);
    emit linkReady(c->settings.name);
}

void CLinkHub::OnLinkEvent(int64_t event, int64_t value)
{
    emit linkEventArrived(event, value);
    switch (event) {
    case TQ_EVENT_CALL_CONNECTED:
    case TQ_EVENT_CALL_FAILED: OnCallEvent(event, value); break;
    case TQ_EVENT_LINK_UP:
        if (CConnect* c = FindConnectionByHandle(value); c && value != -1)
            ConnectionReady(c);
        break;
    case TQ_EVENT_LINK_DOWN: {
        QString detail;
        if (CConnect* c = FindConnectionByHandle(value); c && value != -1) {
            // The library has already dropped the link: do not close it again.
            const QByteArray name = c->settings.name;
            detail = Describe(c->settings);
            // A link that never came up says why: refused, timed out, unreachable.
            char reason[128] = {};
            if (GetLinkDownReason(value, reason, sizeof reason) > 0)
                detail += QStringLiteral(": ") + QString::fromLocal8Bit(reason);
            c->handle = -1;
            PublishHandles();
            Disconnect(c);
            ReleaseDocuments(name); // not DisconnectByName: a namesake connection stays open
        }
        Report(kCaption, QStringLiteral("TCP/IP Connection Terminated!"), detail);
        OnLinkLost();
        break;
    }
    default: break;
    }
}

void CLinkHub::OnCallEvent(int64_t, int64_t) {}

void CLinkHub::OnLinkLost() {}

QString CLinkHub::Describe(const ConnectionSettings& s)
{
    const QString name = QString::fromLatin1(s.name);
    if (s.isTcp || s.isSecure || s.isTelnet) {
        const QString host = QString::fromLatin1(s.address);
        // An IPv6 address in brackets, so that its port stays readable.
        const QString where = s.isIpv6 && host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
        return QStringLiteral("%1 (%2:%3)").arg(name, where).arg(s.tcpPort);
    }
    if (s.isModem)
        return s.address.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, QString::fromLatin1(s.address));
    return QStringLiteral("%1 (COM%2)").arg(name).arg(s.portNumber);
}

void CLinkHub::SetPollDelay(int32_t ms)
{
    pollDelay = ms;
    ::SetPollDelay(ms);
}

int32_t CLinkHub::CurrentPollDelay() const
{
    return GetPollDelay();
}

void CLinkHub::AddRequester(IRequester* requester)
{
    requesters_.push_back(requester);
}

void CLinkHub::RemoveRequester(IRequester* requester)
{
    requesters_.erase(std::remove(requesters_.begin(), requesters_.end(), requester), requesters_.end());
}

IRequester* CLinkHub::FindRequester(int32_t ownerId) const
{
    for (IRequester* r : requesters_)
        if (r->OwnerId() == ownerId)
            return r;
    return nullptr;
}

void CLinkHub::Report(const QString& caption, const QString& text, const QString& detail)
{
    if (messageSink)
        messageSink(caption, text, detail);
    else
        emit message(caption, text, detail);
}
