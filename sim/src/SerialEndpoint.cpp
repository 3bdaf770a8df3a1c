/*
 * Opens serial devices and pseudo-terminals and puts them into raw mode with termios. OpenDevice
 * and CreatePty hand open descriptors to the caller, who must close them; on failure they close
 * what they opened and explain the cause in error. Symlink gives a pty, whose path is assigned by
 * the system, a fixed name.
 */
#include "SerialEndpoint.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kvsim {
namespace {

speed_t SpeedOf(unsigned baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    // Zero marks a rate without a termios constant. OpenDevice refuses it before opening anything,
    // and MakeRaw would leave the speed unchanged.
    default: return 0;
    }
}

bool MakeRaw(int fd, unsigned baud, char parity)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    // cfmakeraw switches parity off and selects 8 data bits, so the parity flags have to be set
    // after it.
    cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines, so a missing carrier does not end the link; CREAD
    // enables the receiver.
    tio.c_cflag |= CLOCAL | CREAD;
    if (parity != 'N')
        tio.c_cflag |= PARENB;
    if (parity == 'O')
        tio.c_cflag |= PARODD;
    if (const speed_t speed = SpeedOf(baud); speed != 0) {
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
    }
    // A read is satisfied by the first byte, with no timer between bytes.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Reads errno, so call it before close or another call that may overwrite it.
std::string ErrorText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

int SerialEndpoint::OpenDevice(const std::string& path, unsigned baud, char parity, std::string& error)
{
    if (SpeedOf(baud) == 0) {
        error = "unsupported baud rate " + std::to_string(baud);
        return -1;
    }
    // O_NONBLOCK keeps open from waiting for a carrier, and O_NOCTTY keeps the port from becoming
    // the controlling terminal of the process.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = ErrorText("cannot open " + path);
        return -1;
    }
    if (!MakeRaw(fd, baud, parity)) {
        error = ErrorText(path + " is not a serial device");
        ::close(fd);
        return -1;
    }
    return fd;
}

// On success the caller owns two descriptors, the returned master and keepFd. After a failure
// there is nothing left to close.
int SerialEndpoint::CreatePty(std::string& slavePath, int& keepFd, std::string& error)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // The slave can be opened only after grantpt and unlockpt. The chain stops at the first
    // failure, so errno still belongs to it.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        error = ErrorText("cannot create a pty");
        if (master >= 0)
            ::close(master);
        return -1;
    }
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) {
        error = ErrorText("ptsname");
        ::close(master);
        return -1;
    }
    slavePath = name;
    keepFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Raw mode is set through the slave, before another program opens it, so early bytes are
    // neither echoed nor held back for a line end.
    if (keepFd < 0 || !MakeRaw(keepFd, 9600, 'N')) {
        error = ErrorText("cannot set up " + slavePath);
        if (keepFd >= 0)
            ::close(keepFd);
        ::close(master);
        return -1;
    }
    return master;
}

std::string SerialEndpoint::Symlink(const std::string& target, const std::string& link)
{
    struct stat st
    {
    };
    // lstat looks at the link itself, so a link whose target is gone is found and replaced too.
    // Anything but a symlink is left untouched.
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode))
            return link + " exists and is not a symlink";
        ::unlink(link.c_str());
    }
    // If the old link could not be removed, this call fails as well and reports it. An empty
    // result means success.
    if (::symlink(target.c_str(), link.c_str()) != 0)
        return ErrorText("cannot create symlink " + link);
    return {};
}

} // namespace kvsim
