/*
 * Opening runs in order: the serial port mapping, the CA file, the request to the core, then a
 * local event loop until the link is ready, the connection is no longer open or the deadline
 * passes. Hub messages arriving meanwhile are remembered, so that the latest one can explain a
 * failure.
 */
#include "scripts/UrlConnection.h"

#include "link/CConnect.h"
#include "link/ConnectUrl.h"
#include "scan/CAppCore.h"
#include "tarquel/tarquel.h"

#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTimer>

namespace {
void ApplyProfilePorts()
{
    QSettings settings(QStringLiteral("Orvanti"), QStringLiteral("Kestrov64"));
    settings.beginGroup(QStringLiteral("Ports"));
    for (int com = 1; com <= 32; ++com) {
        // A COM number without an entry in the settings keeps the device it already has.
        const QString device = settings.value(QStringLiteral("COM%1").arg(com)).toString();
        if (!device.isEmpty())
            TqSetComPort(com, QFile::encodeName(device).constData());
    }
}
} // namespace

CConnect* OpenUrlConnection(CAppCore& core, ConnectUrl& url, QString* failure)
{
    QString reason;
    const QMetaObject::Connection told =
        QObject::connect(&core, &CLinkHub::message, [&](const QString&, const QString& text, const QString& detail) {
            reason = detail.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, detail);
        });
    bool ready = false;
    const QMetaObject::Connection up =
        QObject::connect(&core, &CLinkHub::linkReady, [&](const QByteArray&) { ready = true; });
    // The two hub connections capture locals by reference, so each return from here on goes
    // through done, which disconnects them before those locals die.
    auto done = [&](CConnect* connection) {
        QObject::disconnect(told);
        QObject::disconnect(up);
        if (!connection)
            *failure = reason.isEmpty() ? QStringLiteral("no answer") : reason;
        return connection;
    };
    ConnectionSettings& s = url.settings;
    if (s.IsSerial()) {
        ApplyProfilePorts();
        if (!url.device.isEmpty()) {
            s.portNumber = ConnectUrl::BindDevice(url.device);
            if (s.portNumber == 0) {
                reason = QStringLiteral("no free COM number for %1").arg(QString::fromLocal8Bit(url.device));
                return done(nullptr);
            }
        }
    }
    if (!url.caFile.isEmpty())
        qputenv("TARQUEL_CA_FILE", url.caFile);
    s.connectInfo.window = core.NotifyToken();
    CConnect* connection = core.OpenConnection(s);
    if (!connection)
        return done(nullptr);
    // The link may already have come up inside OpenConnection; waiting for a signal that has
    // passed would run into the deadline.
    if (!ready) {
        QEventLoop wait;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
        QObject::connect(&core, &CLinkHub::linkReady, &wait, &QEventLoop::quit);
        QObject::connect(&core, &CLinkHub::connectionsChanged, &wait, &QEventLoop::quit);
        deadline.start(s.timeout + 1000);
        // connectionsChanged also ends exec when some other connection changed, so the conditions
        // are tested again and the wait resumes. With a time-out of 3000 the deadline is 4000 ms,
        // and the single-shot timer is inactive once it has fired.
        while (!ready && deadline.isActive() && core.IsConnectionOpen(s.name))
            wait.exec();
        if (!ready)
            return done(nullptr);
    }
    return done(connection);
}
