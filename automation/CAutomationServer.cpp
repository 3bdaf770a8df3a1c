/*
 * Runs the bus side of automation: a factory object answers clients, and documents are exported as
 * objects of their own as the core announces them. The constructor exports first and Register
 * claims the name afterwards, so a client that finds the name finds the factory too. Documents
 * made by clients sit in held_ until they are released, their client leaves or their window
 * closes. Connect answers serial links at once, while TCP and telnet calls from the bus wait in
 * pendingConnects_ until a link event or a timeout answers them.
 */
#include "automation/CAutomationServer.h"

#include "automation/AutomationNames.h"
#include "automation/CDocumentObject.h"
#include "scan/CAppCore.h"
#include "link/CConnect.h"
#include "link/ConnectUrl.h"
#include "scan/CKestrov64Doc.h"

#include <QFileInfo>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QTimer>

#include <algorithm>

namespace {
// Where the library looks for the certificate authority of secure links.
constexpr const char* kCaVariable = "TARQUEL_CA_FILE";
// How much longer than its own timeout a network link may take to come up.
constexpr int kConnectGraceMs = 3000;
} // namespace

CAutomationServer::CAutomationServer(CAppCore& appCore, const QDBusConnection& bus, QObject* parent)
    : QObject(parent), core(appCore), bus_(bus)
{
    // The watcher starts with no names. WatchClient adds a client when it creates a document or
    // opens a connection, so ClientLeft runs for those clients alone.
    watcher_ = new QDBusServiceWatcher(this);
    watcher_->setConnection(bus_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &CAutomationServer::ClientLeft);
    // Documents opened before the server existed will raise no documentAdded for it, so they are
    // exported here.
    for (CKestrov64Doc* doc : core.documents)
        Export(doc);
    connect(&core, &CAppCore::documentAdded, this, &CAutomationServer::Export);
    connect(&core, &CAppCore::documentRemoved, this, &CAutomationServer::Unexport);
    connect(&core, &CLinkHub::linkEventArrived, this, &CAutomationServer::OnLinkEvent);
    bus_.registerObject(AutomationNames::kFactoryPath, this, QDBusConnection::ExportAllSlots);
}

CAutomationServer::~CAutomationServer()
{
    // Comes first because destroying the held documents below can make the core signal their
    // removal, and Unexport must not run on a server being torn down.
    disconnect(&core, nullptr, this, nullptr);
    // The sink set by UpdateMessageSink captures this and is needed only while connects are
    // pending, so it must not outlive the server.
    if (!pendingConnects_.empty())
        core.messageSink = nullptr;
    bus_.unregisterObject(AutomationNames::kFactoryPath);
    if (bus_.isConnected())
        bus_.unregisterService(AutomationNames::kService);
    for (const auto& [id, object] : exported_)
        bus_.unregisterObject(AutomationNames::kDocumentPathPrefix + QString::number(id));
    exported_.clear();
    // The documents still held go with the server (each unexports itself).
    std::vector<Held> rest = std::move(held_);
    // A moved-from vector has unspecified contents, so it is emptied explicitly. The documents
    // themselves die with rest at the end of this body, while the members still exist.
    held_.clear();
}

bool CAutomationServer::Register(QString* error)
{
    if (!bus_.isConnected()) {
        if (error)
            *error = bus_.lastError().message();
        return false;
    }
    if (!bus_.registerService(AutomationNames::kService)) {
        if (error)
            *error = bus_.lastError().message();
        return false;
    }
    return true;
}

QString CAutomationServer::PathOf(const CKestrov64Doc& doc)
{
    return AutomationNames::kDocumentPathPrefix + QString::number(doc.ownerId);
}

// The object is kept only if the bus accepts its path; otherwise the unique_ptr destroys it on
// return and the document simply stays open without one. The map key is the ownerId, by which
// Unexport finds it again.
void CAutomationServer::Export(CKestrov64Doc* doc)
{
    auto object = std::make_unique<CDocumentObject>(*this, *doc);
    if (bus_.registerObject(PathOf(*doc), object.get(), QDBusConnection::ExportAllSlots))
        exported_[doc->ownerId] = std::move(object);
}

void CAutomationServer::Unexport(CKestrov64Doc* doc)
{
    const auto it = exported_.find(doc->ownerId);
    if (it == exported_.end())
        return;
    // With the path taken off the bus first, no new call can reach the object while it waits for
    // its deferred deletion.
    bus_.unregisterObject(PathOf(*doc));
    // A call on it may be running right now (a method that closed the
    // document): the object goes once that has unwound.
    it->second.release()->deleteLater();
    exported_.erase(it);
    // A held document that went some other way (its window closed) is no
    // longer the client's to release.
    const auto h = std::find_if(held_.begin(), held_.end(), [doc](const Held& e) { return e.ownerId == doc->ownerId; });
    // An empty doc marks an entry whose document went to a window. A document freed through
    // Release has already left held_, so nothing is found for it here and Release emits the signal
    // instead.
    if (h != held_.end() && !h->doc) {
        held_.erase(h);
        if (held_.empty())
            emit documentsReleased();
    }
}

// An empty name stands for a call that did not come over the bus. The contains check keeps a
// client with several documents or connections from being added twice.
void CAutomationServer::WatchClient(const QString& client)
{
    if (!client.isEmpty() && !watcher_->watchedServices().contains(client))
        watcher_->addWatchedService(client);
}

QDBusObjectPath CAutomationServer::CreateDocument()
{
    // message() is valid only inside a D-Bus call. An in-process call gets an empty client name,
    // which is never watched and which ReleaseDocument matches only for another in-process call.
    const QString client = calledFromDBus() ? message().service() : QString();
    auto doc = std::make_unique<CKestrov64Doc>(core);
    // The counter only goes up, so the first title ends in 1 and a number is not used again after
    // its document is released.
    doc->InitNew(QStringLiteral("Kestrov64 Automation %1").arg(++created_));
    // Must be built before the move into the entry below, which leaves doc null.
    const QDBusObjectPath path(PathOf(*doc));
    WatchClient(client);
    Held entry;
    entry.client = client;
    entry.ownerId = doc->ownerId;
    entry.doc = std::move(doc);
    held_.push_back(std::move(entry));
    return path;
}

QList<QDBusObjectPath> CAutomationServer::Documents()
{
    QList<QDBusObjectPath> paths;
    for (const CKestrov64Doc* doc : core.documents)
        paths.append(QDBusObjectPath(PathOf(*doc)));
    return paths;
}

int CAutomationServer::SetPollDelay(int milliseconds)
{
    constexpr int kMaxPollDelay = 60000;
    // Both ends are allowed: 0 and 60000 pass, -1 and 60001 are refused and leave the delay as it
    // was. After sendErrorReply Qt ignores the returned value, so the return there only satisfies
    // the signature.
    if (milliseconds < 0 || milliseconds > kMaxPollDelay) {
        sendErrorReply(
            AutomationNames::kErrorBadValue,
            QStringLiteral("The delay between polls is 0 to %1 ms, not %2").arg(kMaxPollDelay).arg(milliseconds));
        return core.CurrentPollDelay();
    }
    core.SetPollDelay(milliseconds);
    return core.CurrentPollDelay();
}

int CAutomationServer::PollDelay()
{
    return core.CurrentPollDelay();
}

void CAutomationServer::OpenFile(const QString& path)
{
    const QFileInfo info(path);
    if (!fileOpener_) {
        sendErrorReply(AutomationNames::kErrorNoWindow, QStringLiteral("This program opens no files"));
        return;
    }
    // A relative path would be resolved against this program's working directory rather than the
    // caller's, so it is refused even if a file of that name exists. A directory fails isFile().
    if (!info.isAbsolute() || !info.isFile()) {
        sendErrorReply(AutomationNames::kErrorNoFile, QStringLiteral("No such file: %1").arg(path));
        return;
    }
    // The caller gets its answer before any dialog the file brings up.
    QTimer::singleShot(0, this, [this, path] { fileOpener_(path); });
}

QString CAutomationServer::Connect(const QString& url)
{
    ConnectUrl parsed = ConnectUrl::Parse(url);
    if (!parsed.ok) {
        sendErrorReply(AutomationNames::kErrorBadUrl, parsed.error);
        return {};
    }
    // A reference into parsed, so the port number and the changed name set below reach
    // OpenConnection. If "plant" and "plant(1)" are both open, a third "plant" becomes
    // "plant(1)(1)".
    ConnectionSettings& s = parsed.settings;
    if (!parsed.device.isEmpty()) {
        s.portNumber = ConnectUrl::BindDevice(parsed.device);
        if (s.portNumber == 0) {
            sendErrorReply(AutomationNames::kErrorConnectFailed,
                           QStringLiteral("No free COM number left for %1").arg(QString::fromLocal8Bit(parsed.device)));
            return {};
        }
    }
    // Two links to one place get told apart as the Connect command does it.
    while (core.FindConnection(s.name))
        s.name += "(1)";
    // The connect's failure is answered to the client, not shown.
    QString failure;
    // OpenConnection reports failure through the core's sink, so a temporary one catches the text
    // for the error reply. If several messages come, the last one is kept.
    CLinkHub::MessageSink previous = std::move(core.messageSink);
    core.messageSink = [&failure](const QString&, const QString& text, const QString& detail) {
        failure = detail.isEmpty() ? text : text + QStringLiteral(" (") + detail + QLatin1Char(')');
    };
    // The library takes the trusted authority of a secure link from its
    // environment; it is named for this connect only.
    const QByteArray oldCa = qgetenv(kCaVariable);
    // Kept apart from the value so that the restore below can tell a variable that was unset from
    // one that was set but empty.
    const bool hadCa = qEnvironmentVariableIsSet(kCaVariable);
    if (!parsed.caFile.isEmpty())
        qputenv(kCaVariable, parsed.caFile);
    CConnect* opened = core.OpenConnection(s);
    if (!parsed.caFile.isEmpty()) {
        if (hadCa)
            qputenv(kCaVariable, oldCa);
        else
            qunsetenv(kCaVariable);
    }
    // Has to happen before any return below, because the temporary sink refers to the local
    // variable failure.
    core.messageSink = std::move(previous);
    if (!opened) {
        sendErrorReply(AutomationNames::kErrorConnectFailed,
                       failure.isEmpty() ? QStringLiteral("Connection Failed!") : failure);
        return {};
    }
    const QString client = calledFromDBus() ? message().service() : QString();
    if (!client.isEmpty())
        WatchClient(client);
    const QByteArray name = opened->settings.name;
    if (calledFromDBus() && (opened->settings.isTcp || opened->settings.isTelnet)) {
        // Up with its link event, or failed with a link-down one.
        PendingConnect pending;
        pending.call = message();
        pending.name = name;
        pending.description = CLinkHub::Describe(opened->settings);
        pending.client = client;
        // Makes Qt drop this method's return value. The reply is later built from the stored call
        // message, which is why the pending entry keeps a copy of it.
        setDelayedReply(true);
        const int64_t handle = opened->handle;
        pendingConnects_[handle] = std::move(pending);
        UpdateMessageSink();
        // A timeout of 2000 gives a limit of 5000 ms; zero or a negative timeout counts as 1 and
        // gives 3001 ms.
        const int limit = std::max(1, opened->settings.timeout) + kConnectGraceMs;
        QTimer::singleShot(limit, this, [this, handle] {
            // Looked up again by handle, since a link event may have answered the call and removed
            // the entry long before the timer fires.
            const auto it = pendingConnects_.find(handle);
            if (it == pendingConnects_.end() || it->second.answered)
                return;
            // Answering comes before disconnecting, so a link-down event caused by the disconnect
            // finds the entry answered and sends no second reply. The text already has a
            // parenthesis, so AnswerConnect does not append the description again.
            AnswerConnect(handle, QStringLiteral("Connection Failed! (no answer from %1)").arg(it->second.description));
            if (CConnect* c = core.FindConnectionByHandle(handle))
                core.DisconnectByName(c->settings.name);
        });
        return {};
    }
    if (!client.isEmpty())
        clientConnections_[client].push_back(name);
    return QString::fromLatin1(name);
}

// An empty error string tells AnswerConnect that the link came up. A link that drops long after
// its Connect was answered has no pending entry left and is ignored there.
void CAutomationServer::OnLinkEvent(qint64 event, qint64 handle)
{
    if (event == TQ_EVENT_LINK_UP)
        AnswerConnect(handle, QString());
    else if (event == TQ_EVENT_LINK_DOWN)
        AnswerConnect(handle, QStringLiteral("TCP/IP Connection Terminated!"));
}

// Settles a parked Connect exactly once: answered is set before the reply is sent, so a later
// event or the timeout returns early. Only a success books the connection to the client, to be
// closed when that client leaves.
void CAutomationServer::AnswerConnect(int64_t handle, const QString& error)
{
    const auto it = pendingConnects_.find(handle);
    if (it == pendingConnects_.end() || it->second.answered)
        return;
    PendingConnect& p = it->second;
    p.answered = true;
    if (error.isEmpty()) {
        if (!p.client.isEmpty())
            clientConnections_[p.client].push_back(p.name);
        bus_.send(p.call.createReply(QString::fromLatin1(p.name)));
    } else {
        const QString text =
            error.contains(QLatin1Char('(')) ? error : error + QStringLiteral(" (") + p.description + QLatin1Char(')');
        bus_.send(p.call.createErrorReply(AutomationNames::kErrorConnectFailed, text));
    }
    // The hub reports the failure right after its link event: the entry
    // stays until then, so that the report is swallowed.
    QTimer::singleShot(0, this, [this, handle] {
        // The lambda captures the handle rather than the entry, and erasing by key does nothing if
        // the entry is already gone. The sink is then worked out anew from what is still pending.
        pendingConnects_.erase(handle);
        UpdateMessageSink();
    });
}

void CAutomationServer::UpdateMessageSink()
{
    if (pendingConnects_.empty()) {
        core.messageSink = nullptr;
        return;
    }
    // Reads pendingConnects_ when a message arrives, not when the sink is set. The sink is given
    // no handle, so a message is matched by its detail text, and two pending connects with the
    // same description share the match.
    core.messageSink = [this](const QString& caption, const QString& text, const QString& detail) {
        for (const auto& [handle, p] : pendingConnects_)
            if (p.description == detail)
                return; // the client hears it
        emit core.message(caption, text, detail);
    };
}

void CAutomationServer::Disconnect(const QString& name)
{
    const QByteArray bytes = name.toLatin1();
    if (!core.FindConnection(bytes)) {
        sendErrorReply(AutomationNames::kErrorNoConnection,
                       QStringLiteral("No open connection named \"%1\"").arg(name));
        return;
    }
    core.DisconnectByName(bytes);
    // The name is dropped from whichever client's list holds it. Left there, a later connection
    // reusing the name would be closed when the earlier client leaves the bus.
    for (auto& [client, names] : clientConnections_)
        names.erase(std::remove(names.begin(), names.end(), bytes), names.end());
}

void CAutomationServer::ReleaseDocument(const QDBusObjectPath& path)
{
    const QString client = calledFromDBus() ? message().service() : QString();
    // Compares whole path strings, so a malformed path or the path of a document the user opened
    // matches nothing and is answered with NoDocument.
    const auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& e) {
        return AutomationNames::kDocumentPathPrefix + QString::number(e.ownerId) == path.path();
    });
    if (it == held_.end()) {
        sendErrorReply(AutomationNames::kErrorNoDocument,
                       QStringLiteral("No document held for a client at %1").arg(path.path()));
        return;
    }
    if (it->client != client) {
        sendErrorReply(AutomationNames::kErrorNotYours,
                       QStringLiteral("The document at %1 belongs to another client").arg(path.path()));
        return;
    }
    // If a window has taken the document, the entry's doc is empty: releasing it then only ends
    // the client's hold, and the window keeps the document.
    std::vector<Held> released;
    released.push_back(std::move(*it));
    held_.erase(it);
    Release(std::move(released));
}

void CAutomationServer::ClientLeft(const QString& client)
{
    // A bus does not hand out a unique name twice, so this client cannot come back under it.
    watcher_->removeWatchedService(client);
    std::vector<Held> released;
    for (auto it = held_.begin(); it != held_.end();) {
        if (it->client == client) {
            released.push_back(std::move(*it));
            it = held_.erase(it);
        } else {
            ++it;
        }
    }
    // The connections it opened go with it.
    const auto c = clientConnections_.find(client);
    if (c != clientConnections_.end()) {
        // The names leave the map before any link is closed, so nothing a disconnect sets off can
        // alter the list being walked. Each is looked up first because it may have been closed in
        // some other way.
        const std::vector<QByteArray> names = std::move(c->second);
        clientConnections_.erase(c);
        for (const QByteArray& name : names)
            if (core.FindConnection(name))
                core.DisconnectByName(name);
    }
    if (!released.empty())
        Release(std::move(released));
}

void CAutomationServer::Release(std::vector<Held> released)
{
    // Cleared by hand rather than at the end of the scope, so that the documents are gone before
    // documentsReleased is emitted.
    released.clear(); // each document unexports itself on the way out
    if (held_.empty())
        emit documentsReleased();
}

bool CAutomationServer::ShowDocument(CKestrov64Doc& doc, QString* error)
{
    const auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& e) { return e.ownerId == doc.ownerId; });
    if (it == held_.end() || !it->doc)
        return true; // it has a window already
    if (!windowMaker_) {
        if (error)
            *error = QStringLiteral("This program has no windows to show documents in");
        return false;
    }
    // The maker receives the entry's own unique_ptr by reference. Once it has moved the document
    // out, the empty pointer is what Unexport and later calls here read as "in a window".
    if (!windowMaker_(it->doc, error))
        return false;
    // Still the client's until it releases it; the window owns it now.
    return true;
}
