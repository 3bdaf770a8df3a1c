/*
 * Drives a serial device or pty through asio. Open sets the line up with ioctls, and later reads
 * and writes run asynchronously and report to the owner through OnRead and OnWritten. A write goes
 * through WaitLines, RaiseAndWrite, WriteBody and AfterBody, which wait for DSR or CTS and switch
 * RTS around the bytes where the settings ask for it. These steps share one timer and one buffer
 * pointer, so the next write must wait for OnWritten. The handlers hold a shared pointer to the
 * owner until they have run.
 */
#include "SerialTransport.h"

#include <asm/termbits.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <asio/write.hpp>

namespace tarquel {

namespace {
constexpr uint32_t kRtsToggle = 3;
constexpr uint32_t kRtsManual = 65535;
constexpr uint32_t kRtsHandshake = 2;

// Both modes get the same treatment here: RTS goes up before each write and down after it.
bool TogglesRts(const SerialParams& p)
{
    return p.rtsControl == kRtsToggle || p.rtsControl == kRtsManual;
}
} // namespace

SerialTransport::SerialTransport(asio::io_context& io, TransportOwner& owner) : port_(io), timer_(io), owner_(owner) {}

SerialTransport::~SerialTransport()
{
    Close();
}

bool SerialTransport::Open(const std::string& device, const SerialParams& params, std::string& error)
{
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = device + ": " + std::strerror(errno);
        return false;
    }
    // From here port_ owns the descriptor, so the failure path below closes it through Close.
    port_.assign(fd);
    params_ = params;
    hasLine_ = !IsPty(fd, device);
    if (!Configure(params, error)) {
        Close();
        return false;
    }
    // Lines are set and both queues flushed only after the settings were accepted, so bytes
    // received at an earlier speed are not read as a reply.
    ApplyLines();
    ::ioctl(fd, TCFLSH, TCIOFLUSH);
    return true;
}

bool SerialTransport::IsPty(int fd, const std::string& device)
{
    // Unix98 pty slaves have majors 136..143; /dev/pts/ names them too.
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143)
        return true;
    return device.rfind("/dev/pts/", 0) == 0;
}

bool SerialTransport::Configure(const SerialParams& p, std::string& error)
{
    if (p.baud == 0 || (p.dataBits != 7 && p.dataBits != 8) || p.parity > 2) {
        error = "unsupported serial settings";
        return false;
    }
    // termios2 comes from asm/termbits.h, which defines the same names as <termios.h>; the two
    // headers cannot be combined in one source file.
    struct termios2 tio
    {
    };
    const int fd = port_.native_handle();
    if (::ioctl(fd, TCGETS2, &tio) != 0) {
        error = std::string("not a serial device: ") + std::strerror(errno);
        return false;
    }
    tio.c_iflag = IGNBRK;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    // BOTHER makes the driver take the speed from c_ispeed and c_ospeed as a plain number, so
    // rates without a Bxxx constant work too. CLOCAL ignores the carrier line.
    tio.c_cflag = CREAD | CLOCAL | BOTHER | (p.dataBits == 7 ? CS7 : CS8);
    if (p.parity)
        tio.c_cflag |= PARENB | (p.parity == 1 ? PARODD : 0);
    if (p.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    if (p.rtsControl == kRtsHandshake)
        tio.c_cflag |= CRTSCTS;
    tio.c_ispeed = tio.c_ospeed = p.baud;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::ioctl(fd, TCSETS2, &tio) != 0) {
        error = std::string("serial settings refused: ") + std::strerror(errno);
        return false;
    }
    // Start bit, data, parity and stop bits: 8 data bits with parity and one stop bit make 11,
    // which at 9600 baud is about 1146 microseconds per character.
    const int bits = 1 + p.dataBits + (p.parity ? 1 : 0) + (p.stopBits == 2 ? 2 : 1);
    charMicros_ = bits * 1e6 / p.baud;
    return true;
}

void SerialTransport::SetLine(int bit, bool on)
{
    // A pty or a bare adapter has no such line: the failure changes nothing for us.
    ::ioctl(port_.native_handle(), on ? TIOCMBIS : TIOCMBIC, &bit);
}

void SerialTransport::ApplyLines()
{
    SetLine(TIOCM_DTR, params_.dtrControl != 0);
    // With hardware handshake the driver moves RTS itself. In the toggling modes RTS starts low.
    if (params_.rtsControl != kRtsHandshake)
        SetLine(TIOCM_RTS, params_.rtsControl == 1);
}

void SerialTransport::SetDtr(bool on)
{
    if (port_.is_open())
        SetLine(TIOCM_DTR, on);
}

bool SerialTransport::LinesReady()
{
    if (!params_.waitDsr && !params_.waitCts)
        return true;
    int lines = 0;
    // A device that cannot report its lines counts as ready; otherwise a pty could never send when
    // waitDsr or waitCts is set.
    if (::ioctl(port_.native_handle(), TIOCMGET, &lines) != 0)
        return true;
    return (!params_.waitDsr || (lines & TIOCM_DSR)) && (!params_.waitCts || (lines & TIOCM_CTS));
}

void SerialTransport::StartRead(uint8_t* buf, size_t cap)
{
    auto keep = owner_.shared_from_this();
    port_.async_read_some(asio::buffer(buf, cap),
                          owner_.Bind([this, keep](const std::error_code& ec, size_t n) { owner_.OnRead(ec, n); }));
}

void SerialTransport::StartWrite(const uint8_t* buf, size_t len)
{
    // Only the pointer is kept, so the buffer must stay valid and unchanged until OnWritten.
    out_ = buf;
    outLen_ = len;
    WaitLines(0);
}

void SerialTransport::WaitLines(int waitedMs)
{
    if (LinesReady())
        return RaiseAndWrite();
    // The lines are checked before the limit, so one that comes up at the last poll still lets the
    // write go. With 2000 ms and 5 ms steps, the write gives up after 400 waits.
    if (waitedMs >= waitLimitMs_) {
        owner_.OnWritten(asio::error::timed_out, 0);
        return;
    }
    constexpr int kStepMs = 5;
    auto keep = owner_.shared_from_this();
    timer_.expires_after(std::chrono::milliseconds(kStepMs));
    timer_.async_wait([this, keep, waitedMs](const std::error_code& ec) {
        if (ec)
            return owner_.OnWritten(ec, 0);
        WaitLines(waitedMs + kStepMs);
    });
}

void SerialTransport::RaiseAndWrite()
{
    if (!TogglesRts(params_))
        return WriteBody();
    SetLine(TIOCM_RTS, true);
    auto keep = owner_.shared_from_this();
    // Gives the other side rtsLead milliseconds to see RTS before the first byte.
    timer_.expires_after(std::chrono::milliseconds(params_.rtsLead));
    timer_.async_wait([this, keep](const std::error_code& ec) {
        if (ec)
            return owner_.OnWritten(ec, 0);
        WriteBody();
    });
}

void SerialTransport::WriteBody()
{
    auto keep = owner_.shared_from_this();
    asio::async_write(port_, asio::buffer(out_, outLen_),
                      owner_.Bind([this, keep](const std::error_code& ec, size_t n) { AfterBody(ec, n); }));
}

void SerialTransport::AfterBody(const std::error_code& ec, size_t n)
{
    // With no RTS to drop, the owner is told as soon as the driver has taken the bytes, which can
    // be before they are sent.
    if (ec || !TogglesRts(params_))
        return owner_.OnWritten(ec, n);
    // The driver still holds the bytes: RTS may drop only once they have left the wire.
    const auto onWire =
        std::chrono::microseconds(static_cast<long>(n * charMicros_)) + std::chrono::milliseconds(params_.rtsTail);
    auto keep = owner_.shared_from_this();
    timer_.expires_after(onWire);
    timer_.async_wait([this, keep, n](const std::error_code& tec) {
        // Close cancels this timer and closes the port, and the handler still runs; the check
        // keeps it from touching a closed descriptor.
        if (port_.is_open())
            SetLine(TIOCM_RTS, false);
        owner_.OnWritten(tec, n);
    });
}

void SerialTransport::Close()
{
    std::error_code ignored;
    // Cancelled waits still reach their handlers with an error, which passes on to OnWritten.
    timer_.cancel();
    if (port_.is_open())
        port_.close(ignored);
}

} // namespace tarquel
