// The floor of the automation figure: the smallest QtDBus service that answers
// one call with one int16, on the session bus under the name given.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QObject>

#include <cstdio>

class Echo : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvanti.BenchEcho")

public slots:
    short Echo16(short id, short index) { return static_cast<short>(id + index); }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: minimal_dbus BUS-NAME\n");
        return 2;
    }
    Echo echo;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/Echo"), &echo, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "minimal_dbus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    return QCoreApplication::exec();
}

#include "minimal_dbus.moc"
