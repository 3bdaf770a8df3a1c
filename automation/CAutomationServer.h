#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CAppCore;
class CDocumentObject;
class CKestrov64Doc;
class QDBusServiceWatcher;

// The program on the session bus: owns the well-known name, exports every open
// document (the user's windows too) as a CDocumentObject, and serves the
// factory object by which clients create documents, list them, open and close
// connections and release what they created. A document a client created is
// held for that client (without a window) until it releases it or leaves the
// bus.
class CAutomationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvanti.Kestrov64.Factory")

public:
    // Moves a client's document into a window; false (with a reason, the
    // document left where it was) when there is no window to give.
    using WindowMaker = std::function<bool(std::unique_ptr<CKestrov64Doc>&, QString*)>;

    CAppCore& core;

    // Exports the open documents and the factory on bus; Register() then
    // claims the name.
    CAutomationServer(CAppCore& core, const QDBusConnection& bus, QObject* parent = nullptr);
    ~CAutomationServer() override;

    // Claims the well-known name; false (with the bus's reason) when another
    // program has it or there is no bus.
    bool Register(QString* error = nullptr);
    void SetWindowMaker(WindowMaker maker) { windowMaker_ = std::move(maker); }
    // Opens a file in the program's window (a second start of the program
    // hands its file over here); set by the program, none without a window.
    using FileOpener = std::function<void(const QString& path)>;
    void SetFileOpener(FileOpener opener) { fileOpener_ = std::move(opener); }

    // Documents created by clients and not yet released.
    int HeldDocuments() const { return static_cast<int>(held_.size()); }
    static QString PathOf(const CKestrov64Doc& doc);
    // Gives doc a window when a client holds it without one (or it has one).
    bool ShowDocument(CKestrov64Doc& doc, QString* error);

public slots:
    QDBusObjectPath CreateDocument();
    QList<QDBusObjectPath> Documents();
    // tcp://host:port, tls://host:port?cert=&key=&ca=, rtu:DEVICE?baud=&parity=&stop=,
    // ascii:..., telnet://host:port?mode=rtu; returns the new connection's name.
    QString Connect(const QString& url);
    // Opens path (absolute) in the program's window, as a double-click on it
    // would; answered at once, the opening (and any message it shows) follows.
    void OpenFile(const QString& path);
    void Disconnect(const QString& name);
    void ReleaseDocument(const QDBusObjectPath& path);
    // The delay the link keeps between the end of one exchange and the next
    // (250 ms by default, the Protocol Selections' "Delay Between Polls"):
    // every poll of every document, automation passes included, waits it.
    // 0 to 60000 ms; returns the delay now in force.
    int SetPollDelay(int milliseconds);
    int PollDelay();

signals:
    // The last document held for a client was released (or its client left).
    void documentsReleased();

private:
    struct Held
    {
        QString client; // the unique bus name that created it
        int32_t ownerId = 0;
        std::unique_ptr<CKestrov64Doc> doc; // empty once a window has it
    };

    // A network link is up only with its link event: the client's Connect
    // is answered then (or with the failure that came instead).
    struct PendingConnect
    {
        QDBusMessage call;
        QByteArray name;
        QString description; // how the hub's messages name it
        QString client;
        bool answered = false;
    };
    void OnLinkEvent(qint64 event, qint64 handle);
    void AnswerConnect(int64_t handle, const QString& error);
    // While connects are pending, failures about them are the clients'; any
    // other goes out as ever.
    void UpdateMessageSink();

    void Export(CKestrov64Doc* doc);
    void Unexport(CKestrov64Doc* doc);
    void WatchClient(const QString& client);
    void ClientLeft(const QString& client);
    // Frees the released entries outside of the list (their destruction
    // reaches back into it) and says so when none is left.
    void Release(std::vector<Held> released);

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    std::map<int32_t, std::unique_ptr<CDocumentObject>> exported_; // by owner id
    std::vector<Held> held_;
    std::map<QString, std::vector<QByteArray>> clientConnections_;
    WindowMaker windowMaker_;
    FileOpener fileOpener_;
    std::map<int64_t, PendingConnect> pendingConnects_; // by link handle
    int created_ = 0;
};
