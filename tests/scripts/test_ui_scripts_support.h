// Peers and helpers of the script and user-command widget tests: a pty pair
// whose traffic socat prints (so a test reads what really went down the
// line), serial connections on the frame's core, and a window that polls so
// rarely that the line carries only what the test sends.
#pragma once

#include "writes/test_ui_writes_support.h"

#include "peers/TarquelLink.h"
#include "tarquel/tarquel.h"

#include <QByteArray>
#include <QDir>
#include <QPixmap>

#include <string>
#include <vector>

#include <ostream>

// Readable failures for the texts the widgets show.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << bytes.toHex(' ').toStdString();
}

namespace kvscripts {

using namespace std::chrono_literals;
using kvpeers::Process;
using kvpeers::PymodbusSlave;
using kvpeers::TempDir;

// Two linked ptys like kvpeers::PtyPair, with socat's hex dump on: every
// transfer from the master side (opened by the program) to the slave side
// shows as a "> ..." line followed by its bytes in hex.
class TapPtyPair
{
public:
    TapPtyPair()
    {
        a_ = tmp_.file("ptyA");
        b_ = tmp_.file("ptyB");
        proc_.emplace(std::vector<std::string>{"socat", "-x", "-d", "-d", "pty,raw,echo=0,link=" + a_,
                                               "pty,raw,echo=0,link=" + b_});
        ok_ = proc_->started() && proc_->waitFor("", 5s) &&
              kvui::WaitUntil([&] { return proc_->output().find("starting data transfer loop") != std::string::npos; },
                              5000);
    }
    bool ok() const { return ok_; }
    const std::string& masterSide() const { return a_; }
    const std::string& slaveSide() const { return b_; }
    std::string log() const { return proc_->output(); }

    // Every byte that went from the program to the slave so far, in order.
    QByteArray SentToSlave() const
    {
        QByteArray bytes;
        bool master = false;
        for (const QByteArray& line : QByteArray::fromStdString(proc_->output()).split('\n')) {
            if (line.startsWith('>') || line.startsWith('<')) {
                master = line.startsWith('>');
                continue;
            }
            if (!master || !line.startsWith(' '))
                continue;
            for (const QByteArray& pair : line.simplified().split(' ')) {
                bool ok = false;
                const uint v = pair.toUInt(&ok, 16);
                if (ok && pair.size() == 2)
                    bytes.append(static_cast<char>(v));
            }
        }
        return bytes;
    }

private:
    TempDir tmp_;
    std::string a_, b_;
    std::optional<Process> proc_;
    bool ok_ = false;
};

// A serial connection named name on COM com, protocol mode 0 (ASCII) or 1 (RTU).
inline ConnectionSettings Serial(const QByteArray& name, int com, int mode, int timeout = 1000)
{
    ConnectionSettings s = ConnectionSettings::QuickDefaults();
    s.name = name;
    s.address.clear();
    s.isTcp = 0;
    s.portNumber = com;
    s.mode = mode;
    s.timeout = timeout;
    s.serial = kvpeers::serialParams();
    return s;
}

// A holding-register window on the frame's last connection that polls once
// when shown and then only every minute.
inline CChildFrame* QuietWindow(CMainFrame& frame, int format)
{
    CChildFrame* f = kvwrites::Window(frame, 3, 1, 2, format);
    f->Document()->Poll().SetScanRate(60000);
    emit f->Document()->updateViews(CKestrov64Doc::HintScanRate);
    return f;
}

// Renders widget to NAME.png in the folder named by KV_SCREENSHOTS (when set),
// so a person can look at it; without the variable only checks it renders.
inline void Shoot(QWidget* widget, const char* name)
{
    QApplication::processEvents();
    const QPixmap pixmap = widget->grab();
    EXPECT_FALSE(pixmap.isNull()) << name;
    const QString folder = qEnvironmentVariable("KV_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    EXPECT_TRUE(pixmap.save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")))) << name;
}

inline QByteArray Bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(static_cast<char>(v));
    return b;
}

inline QByteArray FromTraffic(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

} // namespace kvscripts
