// Write dialogs as a user drives them: double-click a cell of a scan window,
// fill the dialog that opens, press Update; and reading the slave's table back
// over a socket of our own, not through the program's poll.
#pragma once

#include "shell/test_ui_env.h"

#include "common/ui/DataExchange.h"
#include "scan/CAppCore.h"
#include "link/CConnect.h"
#include "link/ConnectionSettings.h"
#include "peers/PeerFixture.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ui/CKestrov64View.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <termios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace kvwrites {

struct Message
{
    QString caption;
    QString text;
};

// Catches every message box of the widgets while it lives.
class MessageLog
{
public:
    MessageLog()
    {
        previous = DataExchange::SetMessageSink([this](QWidget*, const QString& caption, const QString& text) {
            messages.push_back({caption, text});
        });
    }
    ~MessageLog() { DataExchange::SetMessageSink(previous); }
    QStringList Texts() const
    {
        QStringList t;
        for (const Message& m : messages)
            t << m.text;
        return t;
    }
    std::vector<Message> messages;

private:
    DataExchange::MessageSink previous;
};

inline ConnectionSettings Tcp(const QByteArray& name, uint16_t port, int timeout = 1000)
{
    ConnectionSettings s = ConnectionSettings::QuickDefaults();
    s.name = name;
    s.address = "127.0.0.1";
    s.tcpPort = port;
    s.timeout = timeout;
    s.connectInfo.timeout = static_cast<uint32_t>(timeout);
    return s;
}

// Opens settings on the frame's core and waits until replies can come back.
inline CConnect* Open(CMainFrame& frame, const ConnectionSettings& s)
{
    bool ready = false;
    auto link =
        QObject::connect(&frame.Core(), &CAppCore::linkReady, [&](const QByteArray& name) { ready |= name == s.name; });
    CConnect* c = frame.Core().OpenConnection(s);
    if (c)
        kvui::WaitUntil([&] { return ready; });
    QObject::disconnect(link);
    return ready ? c : nullptr;
}

// A scan window on the frame's last connection.
inline CChildFrame* Window(CMainFrame& frame, int function, uint16_t address, uint16_t quantity, int format)
{
    CChildFrame* f = frame.NewDocument();
    CKestrov64Doc* doc = f->Document();
    doc->Poll().EditRequest().function = static_cast<uint8_t>(function);
    doc->Poll().EditRequest().address = address;
    doc->Poll().EditRequest().quantity = quantity;
    doc->Poll().SetScanRate(100);
    doc->Display().SetFormat(format);
    emit doc->updateViews(CKestrov64Doc::HintDefinition);
    emit doc->updateViews(CKestrov64Doc::HintScanRate);
    return f;
}

inline bool Polled(const CChildFrame* f)
{
    return f->Document()->Poll().Request().result == 0 && f->ScanView()->ColumnWidth() > 0;
}

// Where item lies in the grid (the view must have painted).
inline QPoint CellCenter(const CKestrov64View* v, int item)
{
    const int rel = item - v->FirstIndex();
    const int rows = v->RowsPerColumn();
    return QPoint((rel / rows) * v->ColumnWidth() + v->ColumnWidth() / 2,
                  v->HeaderHeight() + (rel % rows) * v->LineHeight() + v->LineHeight() / 2);
}

// Double-clicks item and hands the dialog that opens to drive (which accepts
// or rejects it). Returns the dialog's object name, empty when none opened.
inline QString DoubleClick(CChildFrame* f, int item, const std::function<void(QDialog*)>& drive)
{
    QString opened;
    QTimer::singleShot(0, f, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        opened = d->objectName();
        drive(d);
        if (d->isVisible())
            d->reject(); // a refusal left it open: end the test's part of it
    });
    QTest::mouseDClick(f->ScanView()->viewport(), Qt::LeftButton, {}, CellCenter(f->ScanView(), item));
    return opened;
}

// Runs command, handing each modal dialog it opens, in turn, to the next
// driver. Returns the object names of the dialogs that came.
inline QStringList DriveDialogs(const std::function<void()>& command,
                                std::vector<std::function<void(QDialog*)>> drivers)
{
    QStringList opened;
    std::function<void(size_t)> next = [&](size_t i) {
        if (i >= drivers.size())
            return;
        QTimer::singleShot(0, [&, i] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            opened << d->objectName();
            next(i + 1); // armed before this dialog closes and the next one opens
            drivers[i](d);
            if (d->isVisible())
                d->reject();
        });
    };
    next(0);
    command();
    return opened;
}

// The bytes the program sent in the last exchange of doc, from its traffic ring.
inline std::vector<uint8_t> LastSent(const CKestrov64Doc* doc)
{
    int end = doc->TrafficLength();
    while (end > 0 && doc->TrafficDir(end - 1) != 0)
        --end;
    int begin = end;
    while (begin > 0 && doc->TrafficDir(begin - 1) == 0)
        --begin;
    std::vector<uint8_t> sent;
    for (int k = begin; k < end; ++k)
        sent.push_back(doc->TrafficByte(k));
    return sent;
}

// The last n bytes of v.
inline std::vector<uint8_t> Tail(const std::vector<uint8_t>& v, size_t n)
{
    return v.size() < n ? v : std::vector<uint8_t>(v.end() - static_cast<std::ptrdiff_t>(n), v.end());
}

// Modbus/TCP read of count registers (function 3) or coils (function 1) from
// wire address `first`, on a socket of our own.
inline std::vector<uint16_t> ReadBack(uint16_t port, int function, uint16_t first, uint16_t count)
{
    std::vector<uint16_t> out;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return out;
    }
    const uint8_t req[] = {0,
                           7,
                           0,
                           0,
                           0,
                           6,
                           1,
                           static_cast<uint8_t>(function),
                           static_cast<uint8_t>(first >> 8),
                           static_cast<uint8_t>(first),
                           static_cast<uint8_t>(count >> 8),
                           static_cast<uint8_t>(count)};
    if (::write(fd, req, sizeof req) != static_cast<ssize_t>(sizeof req)) {
        ::close(fd);
        return out;
    }
    const size_t data = function == 1 ? (count + 7u) / 8u : 2u * count;
    std::vector<uint8_t> reply;
    while (reply.size() < 9 + data) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            break;
        uint8_t buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        reply.insert(reply.end(), buf, buf + n);
    }
    ::close(fd);
    if (reply.size() < 9 + data || reply[7] != function)
        return out;
    for (uint16_t i = 0; i < count; ++i) {
        if (function == 1)
            out.push_back((reply[9 + i / 8] >> (i % 8)) & 1);
        else
            out.push_back(static_cast<uint16_t>(reply[9 + 2 * i] << 8 | reply[10 + 2 * i]));
    }
    return out;
}

// The same read as an RTU frame on a serial device (the pty end the program
// used, once the program has let it go).
inline std::vector<uint16_t> ReadBackRtu(const std::string& device, int function, uint16_t first, uint16_t count)
{
    std::vector<uint16_t> out;
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return out;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    std::vector<uint8_t> req{1,
                             static_cast<uint8_t>(function),
                             static_cast<uint8_t>(first >> 8),
                             static_cast<uint8_t>(first),
                             static_cast<uint8_t>(count >> 8),
                             static_cast<uint8_t>(count)};
    uint16_t crc = 0xFFFF;
    for (uint8_t b : req) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    req.push_back(static_cast<uint8_t>(crc & 0xFF));
    req.push_back(static_cast<uint8_t>(crc >> 8));
    const size_t data = function == 1 ? (count + 7u) / 8u : 2u * count;
    std::vector<uint8_t> reply;
    if (::write(fd, req.data(), req.size()) == static_cast<ssize_t>(req.size())) {
        while (reply.size() < 5 + data) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                break;
            uint8_t buf[512];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            reply.insert(reply.end(), buf, buf + n);
        }
    }
    ::close(fd);
    if (reply.size() < 5 + data || reply[1] != function)
        return out;
    for (uint16_t i = 0; i < count; ++i) {
        if (function == 1)
            out.push_back((reply[3 + i / 8] >> (i % 8)) & 1);
        else
            out.push_back(static_cast<uint16_t>(reply[3 + 2 * i] << 8 | reply[4 + 2 * i]));
    }
    return out;
}

} // namespace kvwrites
