// ReadValue calls per second of the program's automation interface beside the
// calls per second of a minimal QtDBus service (bench/minimal_dbus) returning
// one int16, from this one client, interleaved in slices within each round. Run on a
// session bus whose activation files start the program (bench/run does it).
//
//   dbus_bench --url tcp://127.0.0.1:PORT --echo PATH-TO-minimal_dbus
//              [--rounds N] [--seconds S] [--warmup S]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <vector>

namespace {

const QString kService = QStringLiteral("org.orvanti.Kestrov64");
const QString kFactory = QStringLiteral("/org/orvanti/Kestrov64");
const QString kFactoryInterface = QStringLiteral("org.orvanti.Kestrov64.Factory");
const QString kDocumentInterface = QStringLiteral("org.orvanti.Kestrov64.Document");
// Passed to the echo process as its argument, then looked up on the bus under the same name.
const QString kEchoService = QStringLiteral("org.orvanti.BenchEcho");

QDBusMessage Call(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QList<QVariant>& args = {})
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
    m.setArguments(args);
    // The 30 seconds also have to cover the first call, which waits while the bus starts the
    // program.
    return bus.call(m, QDBus::Block, 30000);
}

// Ends the process, so callers go on without a return after it.
[[noreturn]] void Fail(const char* what, const QDBusMessage& reply)
{
    std::fprintf(stderr, "dbus_bench: %s: %s\n", what, qPrintable(reply.errorMessage()));
    std::exit(1);
}

// Blocking calls of one prepared message for the given time; adds the calls
// and the seconds they took.
void Run(QDBusConnection& bus, const QDBusMessage& call, double seconds, double& calls, double& taken)
{
    QElapsedTimer t;
    t.start();
    long n = 0;
    const qint64 limit = static_cast<qint64>(seconds * 1e9);
    // The limit is tested between calls, so the last one may run past it. The time added below is
    // therefore the measured one, not the nominal slice.
    while (t.nsecsElapsed() < limit) {
        // Each call waits for its reply, so one request is in flight at a time and the rate
        // reflects full round trips.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 30000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            Fail("call", reply);
        ++n;
    }
    calls += n;
    taken += t.nsecsElapsed() / 1e9;
}

// One round: both calls in alternating slices of 50 ms (the order swapping
// every slice), so that a busy machine slows both alike. Calls per second.
std::pair<double, double> Round(QDBusConnection& bus, const QDBusMessage& a, const QDBusMessage& b, double seconds)
{
    double callsA = 0, takenA = 0, callsB = 0, takenB = 0;
    // One second gives 20 slices, and each runs both calls for 50 ms, so the round lasts about two
    // seconds. The minimum of one slice keeps the divisors below above zero.
    const int slices = std::max(1, static_cast<int>(seconds / 0.05));
    for (int i = 0; i < slices; ++i) {
        if (i % 2) {
            Run(bus, b, 0.05, callsB, takenB);
            Run(bus, a, 0.05, callsA, takenA);
        } else {
            Run(bus, a, 0.05, callsA, takenA);
            Run(bus, b, 0.05, callsB, takenB);
        }
    }
    // Rates come from the summed calls and times, so a slice that ran long weighs by its real
    // length.
    return {callsA / takenA, callsB / takenB};
}

// Needs at least one value, which main ensures by raising rounds to 1 or more. {4, 1, 3, 2} gives
// (2 + 3) / 2 = 2.5.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString url, echoPath;
    int rounds = 5;
    double seconds = 1.5, warmup = 0.3;
    const QStringList args = QCoreApplication::arguments();
    // Options are read in pairs. The bound drops a last option that has no value, and an unknown
    // name is skipped together with its value.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--url"))
            url = args[i + 1];
        else if (args[i] == QLatin1String("--echo"))
            echoPath = args[i + 1];
        else if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--warmup"))
            warmup = args[i + 1].toDouble();
    }
    if (url.isEmpty() || echoPath.isEmpty()) {
        std::fprintf(stderr, "usage: dbus_bench --url URL --echo MINIMAL_DBUS [--rounds N] [--seconds S]\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "dbus_bench: no session bus\n");
        return 1;
    }

    // The echo service, started here; the program, started by its first call.
    QProcess echo;
    echo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    echo.start(echoPath, {kEchoService});
    QElapsedTimer up;
    up.start();
    while (!bus.interface()->isServiceRegistered(kEchoService) && up.elapsed() < 10000)
        QThread::msleep(20);
    // Asked once more because the loop also ends on its ten-second limit, and the service may have
    // registered during the last sleep.
    if (!bus.interface()->isServiceRegistered(kEchoService)) {
        std::fprintf(stderr, "dbus_bench: the echo service did not come up\n");
        return 1;
    }

    QDBusMessage r = Call(bus, kService, kFactory, kFactoryInterface, QStringLiteral("Connect"), {url});
    if (r.type() != QDBusMessage::ReplyMessage)
        Fail("Connect", r);
    r = Call(bus, kService, kFactory, kFactoryInterface, QStringLiteral("CreateDocument"));
    if (r.type() != QDBusMessage::ReplyMessage)
        Fail("CreateDocument", r);
    // CreateDocument answers with an object path, and the later document calls are addressed to
    // it.
    const QString doc = r.arguments().value(0).value<QDBusObjectPath>().path();
    r = Call(bus, kService, doc, kDocumentInterface, QStringLiteral("SetScanRate"), {QVariant::fromValue(250)});
    // The explicit short matters: QtDBus takes the wire type from the variant, so these go out as
    // int16 while the plain int goes as int32.
    r = Call(bus, kService, doc, kDocumentInterface, QStringLiteral("CreatePollRequest"),
             {QVariant::fromValue<short>(1), QVariant::fromValue(40001), QVariant::fromValue<short>(10)});
    // A reply without a usable number converts to 0 as well, so this one test covers an error
    // reply and a zero id.
    const short id = r.arguments().value(0).value<short>();
    if (id == 0)
        Fail("CreatePollRequest", r);

    // Both messages are built once and sent repeatedly, which keeps their construction out of the
    // timed loops. They carry the same two int16 arguments, so the requests differ only in where
    // they go.
    QDBusMessage readValue =
        QDBusMessage::createMethodCall(kService, doc, kDocumentInterface, QStringLiteral("ReadValue"));
    readValue << QVariant::fromValue<short>(id) << QVariant::fromValue<short>(0);
    QDBusMessage echoCall = QDBusMessage::createMethodCall(
        kEchoService, QStringLiteral("/Echo"), QStringLiteral("org.orvanti.BenchEcho"), QStringLiteral("Echo16"));
    echoCall << QVariant::fromValue<short>(id) << QVariant::fromValue<short>(0);

    // Values polled meanwhile: the figure is about reads of live values.
    QElapsedTimer first;
    first.start();
    // Repeats ReadValue until the first value it returns is 0. Running out of the ten seconds is
    // no error: the measurement then starts anyway.
    while (first.elapsed() < 10000) {
        const QDBusMessage v = bus.call(readValue, QDBus::Block, 30000);
        if (v.type() == QDBusMessage::ReplyMessage && v.arguments().value(0).value<short>() == 0)
            break;
        QThread::msleep(20);
    }

    // The result is dropped; this round only warms up both services. Even a warm-up of 0 runs one
    // slice of each call.
    Round(bus, readValue, echoCall, warmup);
    std::vector<double> program, minimal, ratios;
    for (int round = 0; round < rounds; ++round) {
        const auto [p, m] = Round(bus, readValue, echoCall, seconds);
        program.push_back(p);
        minimal.push_back(m);
        // The ratio is taken within the round and its median reported, which can differ from the
        // ratio of the medians: rounds of 100/100, 200/400 and 300/300 give 1, while the medians
        // give 200/300 = 0.67.
        ratios.push_back(p / m);
        std::fprintf(stderr, "dbus round %d: ReadValue %.0f/s, minimal %.0f/s, ratio %.2f\n", round, p, m, p / m);
    }
    // The document was created for this run, so it is handed back once the last timed call is
    // done.
    Call(bus, kService, kFactory, kFactoryInterface, QStringLiteral("ReleaseDocument"),
         {QVariant::fromValue(QDBusObjectPath(doc))});
    echo.terminate();
    // If the echo process is still running after three seconds, the QProcess destructor kills it.
    echo.waitForFinished(3000);
    const double p = Median(program), m = Median(minimal), ratio = Median(ratios);
    // The verdict uses the unrounded ratio, so 0.796 prints as 0.80 and still reads MISSED.
    std::printf("dbus     ReadValue %.0f calls/s / minimal QtDBus int16 %.0f calls/s (interleaved), median ratio of "
                "%d rounds = %.2f   target >= 0.8  %s\n",
                p, m, rounds, ratio, ratio >= 0.8 ? "met" : "MISSED");
    std::printf("figure dbus.readvalue_calls_per_s %.0f\n", p);
    std::printf("figure dbus.minimal_calls_per_s %.0f\n", m);
    std::printf("figure dbus.readvalue_over_echo %.2f\n", ratio);
    // A missed target shows only in the printed text; the exit status stays 0.
    return 0;
}
