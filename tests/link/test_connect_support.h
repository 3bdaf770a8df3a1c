// Shared by the link, document and configuration tests: a Qt event loop for
// gtest, waiting on it with a deadline, and opening real links through
// CAppCore against the peers of tests/peers.
#pragma once

#include "scan/CAppCore.h"
#include "link/CConnect.h"
#include "link/LoopbackResolver.h"
#include "peers/PeerFixture.h"

#include <QCoreApplication>
#include "common/Archive.h"
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kvtest {

class QtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "kv-test";
        static char* argv[] = {name, nullptr};
        app_ = new QCoreApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    QCoreApplication* app_ = nullptr;
};

inline ::testing::Environment* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs the event loop until done() or the deadline; returns done().
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done();
}

inline void Pump(int ms)
{
    PumpUntil([] { return false; }, ms);
}

inline ConnectionSettings TcpSettings(const QByteArray& name, uint16_t port, int timeout = 1000)
{
    ConnectionSettings s = ConnectionSettings::QuickDefaults();
    s.name = name;
    s.address = "127.0.0.1";
    s.tcpPort = port;
    s.timeout = timeout;
    s.connectInfo.timeout = static_cast<uint32_t>(timeout);
    return s;
}

inline ConnectionSettings SerialSettings(const QByteArray& name, int com, int mode, int timeout = 1000)
{
    ConnectionSettings s = ConnectionSettings::QuickDefaults();
    s.name = name;
    s.address.clear();
    s.isTcp = 0;
    s.portNumber = com;
    s.mode = mode;
    s.timeout = timeout;
    return s;
}

// Opens a TCP connection and waits until its link-up event has enabled replies.
inline CConnect* OpenTcp(CAppCore& app, const QByteArray& name, uint16_t port, int timeout = 1000)
{
    bool up = false;
    auto link = QObject::connect(&app, &CAppCore::linkEventArrived, [&](qint64 e, qint64) { up |= e == 3; });
    CConnect* c = app.OpenConnection(TcpSettings(name, port, timeout));
    if (c)
        PumpUntil([&] { return up; });
    QObject::disconnect(link);
    return up ? c : nullptr;
}

// A temporary folder for file tests.
struct TempDirGuard
{
    kvpeers::TempDir dir;
    QString path = QString::fromStdString(dir.path().string());
    QString File(const QString& name) const { return path + QLatin1Char('/') + name; }
};

// CRC-16 of the Modbus serial line, low byte first on the wire.
inline uint16_t Crc16(const std::vector<uint8_t>& bytes)
{
    uint16_t crc = 0xFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

inline std::vector<uint8_t> WithCrc(std::vector<uint8_t> frame)
{
    const uint16_t crc = Crc16(frame);
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

} // namespace kvtest
