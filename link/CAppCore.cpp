#include "link/CAppCore.h"

#include "link/CConnect.h"
#include "link/CModbusMsg.h"
#include "link/RequestKind.h"
#include "scan/CKestrov64Doc.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

// Table lock held.
void NotifyLinkEventThunk(CAppCore* app, int64_t event, int64_t value)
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
    CAppCore* app;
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

std::vector<CAppCore*>& LiveApps()
{
    static std::vector<CAppCore*> apps;
    return apps;
}

void NotifyLinkEvent(void* context, uint32_t message, int64_t event, int64_t value)
{
    if (message != CAppCore::kLinkEvent)
        return;
    std::lock_guard lock(TableMutex());
    auto* app = static_cast<CAppCore*>(context);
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

QByteArray Cut(const QByteArray& text, int limit)
{
    return text.left(limit);
}

} // namespace

CAppCore::CAppCore(QObject* parent) : QObject(parent)
{
    {
        std::lock_guard lock(TableMutex());
        LiveApps().push_back(this);
    }
    notifyToken_ = TqRegisterNotifyTarget(&NotifyLinkEvent, this);
    quickSettings = ConnectionSettings::QuickDefaults();
    quickSettings.connectInfo.window = notifyToken_;
    SetPollDelay(kDefaultPollDelay);
}

CAppCore::~CAppCore()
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

bool CAppCore::IsLinkOwned(uint16_t kind)
{
    return kind == RequestKind::ScanPoll || kind == RequestKind::Automation || kind == RequestKind::FormItem ||
           kind == RequestKind::TrendSample;
}

void CAppCore::PublishHandles()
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

void CAppCore::DropNotesNotInTable()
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

void CAppCore::EnqueueNote(const Note& note)
{
    notes_.push_back(note);
    notesQueued_.fetch_add(1, std::memory_order_release);
    if (drainPosted_)
        return;
    drainPosted_ = true;
    QCoreApplication::postEvent(this, new QEvent(DrainEventType()));
}

void CAppCore::AwaitQuickReplies()
{
    const uint32_t seen = notesQueued_.load(std::memory_order_acquire);
    {
        std::lock_guard lock(TableMutex());
        if (drainPosted_)
            return; // a reply is already waiting to be handled
    }
    int64_t dueBy = 0;
    for (const auto& c : connections)
        dueBy = std::max(dueBy, c->ReplyDueBy());
    if (dueBy == 0)
        return;
    while (notesQueued_.load(std::memory_order_acquire) == seen && CConnect::NowNs() < dueBy) {
        // Gives way to anything else that is ready to run (the library's
        // thread, the slave on this machine) on a busy machine.
        std::this_thread::yield();
    }
}

bool CAppCore::event(QEvent* e)
{
    if (e->type() == DrainEventType()) {
        DrainNotes();
        return true;
    }
    return QObject::event(e);
}

void CAppCore::DrainNotes()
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

void CAppCore::ForgetConnection(const CConnect* connection)
{
    std::lock_guard lock(TableMutex());
    auto& table = HandleTable();
    table.erase(std::remove_if(table.begin(), table.end(),
                               [connection](const HandleEntry& e) { return e.connection == connection; }),
                table.end());
    for (CAppCore* app : LiveApps())
        for (Note& n : app->notes_)
            if (n.connection == connection)
                n = Note{};
}

void CAppCore::ReplyCallback(uint32_t handle, int32_t value1, int32_t value2)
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

CConnect* CAppCore::FindConnection(const QByteArray& name) const
{
    for (const auto& c : connections)
        if (SameName(c->settings.name, name))
            return c.get();
    return nullptr;
}

CConnect* CAppCore::FindConnectionByHandle(int64_t handle) const
{
    for (const auto& c : connections)
        if (c->handle == handle)
            return c.get();
    return nullptr;
}

bool CAppCore::IsConnectionOpen(const QByteArray& name) const
{
    const CConnect* c = FindConnection(name);
    return c && c->handle != -1;
}

SubmitOutcome CAppCore::SubmitRequest(CModbusMsg* record)
{
    CConnect* c = FindConnection(record->connectionName);
    if (!c)
        return SubmitOutcome::Refused;
    if (!record->isTransparent) {
        for (const CModbusMsg* q : c->queue) {
            if (q->ownerId == record->ownerId && q->kind == record->kind && q->node == record->node &&
                q->function == record->function && q->address == record->address && q->quantity == record->quantity) {
                record->result = 257;
                return SubmitOutcome::Refused;
            }
        }
    }
    c->queue.push_back(record);
    if (c->busy == 1)
        return SubmitOutcome::Queued;
    c->SendHead();
    // c may have been closed by an owner's reply handler meanwhile; it is only
    // deleted later then, so asking it is safe.
    return c->Holds(record) ? SubmitOutcome::Queued : SubmitOutcome::Finished;
}

void CAppCore::RouteResult(CModbusMsg* record)
{
    if (CKestrov64Doc* doc = FindDocument(record->ownerId)) {
        doc->HandleReply(record);
        return;
    }
    // A view's own record never reaches here without its document (views
    // withdraw their records first); never free what the link does not own.
    if (IsLinkOwned(record->kind))
        delete record;
}

std::vector<CModbusMsg*> CAppCore::WithdrawRequests(int32_t ownerId)
{
    std::vector<CModbusMsg*> all;
    for (const auto& c : connections) {
        auto mine = c->WithdrawOwner(ownerId);
        all.insert(all.end(), mine.begin(), mine.end());
    }
    return all;
}

bool CAppCore::Withdraw(CModbusMsg* record)
{
    for (const auto& c : connections)
        if (c->Withdraw(record))
            return true;
    return false;
}

void CAppCore::Disconnect(CConnect* connection)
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

void CAppCore::DisconnectByName(const QByteArray& name)
{
    if (CConnect* c = FindConnection(name))
        Disconnect(c);
    ReleaseDocuments(name);
}

void CAppCore::ReleaseDocuments(const QByteArray& name)
{
    const auto docs = documents; // a hint handler may close a document
    for (CKestrov64Doc* doc : docs) {
        if (doc->connectionName != name)
            continue;
        doc->scanRequest.result = 266;
        emit doc->updateViews(CKestrov64Doc::HintNewData);
        doc->connectionName.clear();
        doc->UpdateTitle();
    }
}

void CAppCore::AssignConnectionToIdleDocuments(const QByteArray& name)
{
    for (CKestrov64Doc* doc : documents) {
        if (!doc->connectionName.isEmpty())
            continue;
        doc->connectionName = name;
        doc->UpdateTitle();
    }
}

CConnect* CAppCore::AddConnection(int64_t handle, const ConnectionSettings& settings)
{
    connections.push_back(std::make_unique<CConnect>(*this, handle, settings));
    if (!dispatcherHooked_) {
        if (auto* dispatcher = QAbstractEventDispatcher::instance(thread())) {
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CAppCore::AwaitQuickReplies,
                    Qt::DirectConnection);
            dispatcherHooked_ = true;
        }
    }
    CConnect* c = connections.back().get();
    PublishHandles();
    emit connectionsChanged();
    return c;
}

void CAppCore::EnableAndAssign(CConnect* c)
{
    EnableModbusCallback(c->handle, &CAppCore::ReplyCallback);
    AssignConnectionToIdleDocuments(c->settings.name);
    emit linkReady(c->settings.name);
}

void CAppCore::Fail(const QString& text)
{
    emit message(kCaption, text);
}

bool CAppCore::ResolveIpv4(const QByteArray& address, uint32_t* networkOrder)
{
    const QByteArray host = address.trimmed();
    in_addr parsed{};
    if (inet_pton(AF_INET, host.constData(), &parsed) == 1) {
        *networkOrder = parsed.s_addr;
        return true;
    }
    // A name: the system resolver, as every other program on the machine.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = host.isEmpty() ? EAI_NONAME : getaddrinfo(host.constData(), nullptr, &hints, &found);
#ifdef EAI_NODATA
    if (rc == EAI_NODATA) { // the name exists but has no address
        Fail(QStringLiteral("Invalid Machine Name"));
        return false;
    }
#endif
    if (rc != 0 || !found) {
        Fail(QStringLiteral("Invalid IP Address"));
        return false;
    }
    bool ok = false;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            *networkOrder = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            ok = true;
            break;
        }
    }
    freeaddrinfo(found);
    if (!ok)
        Fail(QStringLiteral("Invalid Machine Name"));
    return ok;
}

// -1 on failure, with the failure message already given.
int64_t CAppCore::OpenNetwork(const ConnectionSettings& s)
{
    const QByteArray port = QByteArray::number(s.tcpPort);
    const QString failure =
        s.isTcp ? QStringLiteral("modbus/TCP Connection Failed") : QStringLiteral("TelNet Connection Failed");
    int64_t h = -1;
    if (s.isIpv6) {
        const QByteArray host = Cut(s.address, 200);
        h = s.isTcp ? ConnectIP6(host.constData(), port.constData(), &s.connectInfo)
                    : ConnectTelNetIP6(host.constData(), port.constData(), &s.connectInfo);
    } else {
        uint32_t ip = 0;
        if (!ResolveIpv4(s.address, &ip))
            return -1;
        const auto p = static_cast<uint16_t>(s.tcpPort);
        h = s.isTcp ? ConnectTCP2(ip, p, &s.connectInfo) : ConnectTelNet(ip, p, &s.connectInfo);
    }
    if (h == -1)
        Fail(failure);
    return h;
}

int64_t CAppCore::OpenSerial(int32_t comPort, int32_t timeout, int32_t mode)
{
    const SerialParams& p = quickSettings.serial;
    int64_t h = -1;
    switch (mode) {
    case 0: h = ConnectASCII(comPort, timeout, &p); break;
    case 1: h = ConnectRTU(comPort, timeout, &p); break;
    case 2: h = ConnectDanielsASCII(comPort, timeout, &p); break;
    case 3: h = ConnectDanielsRTU(comPort, timeout, &p); break;
    default: break;
    }
    if (h == -1) {
        Fail(QStringLiteral("Connection Failed!"));
        return -1;
    }
    connectionText = QStringLiteral("COMM%1").arg(comPort);
    return h;
}

CConnect* CAppCore::OpenConnection(const ConnectionSettings& settings)
{
    quickSettings = settings;
    quickSettings.connectInfo.window = notifyToken_;
    const ConnectionSettings& s = quickSettings;
    if (s.isTcp || s.isTelnet) {
        const int64_t h = OpenNetwork(s);
        if (h == -1)
            return nullptr;
        CConnect* c = AddConnection(h, s);
        connectionText = QString::fromLatin1(s.name);
        return c; // the reply callback waits for link event 3
    }
    if (s.isSecure) {
        const QByteArray host = Cut(s.address, 200);
        const QByteArray port = QByteArray::number(s.tcpPort);
        const QByteArray cert = Cut(s.certFile, 128);
        const QByteArray key = Cut(s.keyFile, 128);
        const int64_t h = SecureConnect(host.constData(), port.constData(), s.isIpv6, &s.connectInfo, cert.constData(),
                                        key.constData());
        if (h == -1) {
            Fail(QString::fromLocal8Bit(GetLastSSLError()));
            return nullptr;
        }
        CConnect* c = AddConnection(h, s);
        connectionText = QString::fromLatin1(s.name);
        EnableAndAssign(c);
        return c;
    }
    if (s.isModem) {
        const int32_t lines = NumberOfLineDevices();
        for (int32_t i = 0; i < lines; ++i) {
            char name[64] = {};
            GetLineDeviceName(i, name);
        }
        Dial(s.portNumber, s.timeout, s.mode);
        return nullptr;
    }
    const int64_t h = OpenSerial(s.portNumber, s.timeout, s.mode);
    if (h == -1)
        return nullptr;
    CConnect* c = AddConnection(h, s);
    EnableAndAssign(c);
    return c;
}

bool CAppCore::Dial(int32_t lineSelection, int32_t timeout, int32_t mode)
{
    quickSettings.portNumber = lineSelection;
    quickSettings.timeout = timeout;
    quickSettings.mode = mode;
    // After a call connected the last settings are named "MODEM"; the number
    // dialled then is kept in address so that a redial still has it.
    QByteArray number = quickSettings.name;
    if (quickSettings.isModem && number == "MODEM" && !quickSettings.address.isEmpty())
        number = quickSettings.address;
    DialInfo info{};
    std::copy_n(number.constData(), std::min<qsizetype>(number.size(), sizeof info.number - 1), info.number);
    info.window = notifyToken_;
    info.message = kLinkEvent;
    info.mode = static_cast<uint16_t>(mode);
    info.timeout = static_cast<uint32_t>(timeout);
    const int64_t call = DialCall(lineSelection - 1, &info);
    if (call == -1) {
        char state[100] = {};
        GetCallState(state, sizeof state);
        Fail((QStringLiteral("Connection Failed -- ") + QString::fromLatin1(state)).left(99));
        return false;
    }
    // The pane names the number dialled, as the status dialog does (a redial
    // of "MODEM" dials the number kept in address).
    connectionText = QString::fromLatin1(number);
    lastDialled_ = number;
    emit dialStarted(call, number);
    return true;
}

void CAppCore::OnLinkEvent(int64_t event, int64_t value)
{
    emit linkEventArrived(event, value);
    switch (event) {
    case TQ_EVENT_CALL_CONNECTED: {
        ConnectionSettings s;
        s.name = "MODEM";
        s.address = lastDialled_;
        s.isModem = 1;
        s.portNumber = quickSettings.portNumber;
        s.timeout = quickSettings.timeout;
        s.mode = quickSettings.mode;
        quickSettings = s;
        quickSettings.connectInfo.window = notifyToken_;
        EnableAndAssign(AddConnection(value, s));
        break;
    }
    case TQ_EVENT_CALL_FAILED: {
        if (IsConnectionOpen("MODEM"))
            DisconnectByName("MODEM");
        char state[100] = {};
        GetCallState(state, sizeof state);
        Fail((QStringLiteral("Connection Failed -- ") + QString::fromLatin1(state)).left(99));
        connectionText.clear();
        break;
    }
    case TQ_EVENT_LINK_UP:
        if (CConnect* c = FindConnectionByHandle(value); c && value != -1)
            EnableAndAssign(c);
        break;
    case TQ_EVENT_LINK_DOWN:
        if (CConnect* c = FindConnectionByHandle(value); c && value != -1) {
            // The library has already dropped the link: do not close it again.
            const QByteArray name = c->settings.name;
            c->handle = -1;
            PublishHandles();
            Disconnect(c);
            ReleaseDocuments(name); // not DisconnectByName: a namesake connection stays open
        }
        Fail(QStringLiteral("TCP/IP Connection Terminated!"));
        connectionText.clear();
        break;
    default: break;
    }
}

void CAppCore::SetPollDelay(int32_t ms)
{
    pollDelay = ms;
    ::SetPollDelay(ms);
}

int32_t CAppCore::CurrentPollDelay() const
{
    return GetPollDelay();
}

void CAppCore::AddDocument(CKestrov64Doc* doc)
{
    documents.push_back(doc);
}

void CAppCore::RemoveDocument(CKestrov64Doc* doc)
{
    documents.erase(std::remove(documents.begin(), documents.end(), doc), documents.end());
}

CKestrov64Doc* CAppCore::FindDocument(int32_t ownerId) const
{
    for (CKestrov64Doc* doc : documents)
        if (doc->ownerId == ownerId)
            return doc;
    return nullptr;
}

void CAppCore::ResetAllCounters()
{
    for (CKestrov64Doc* doc : documents)
        doc->ResetCounters();
}
