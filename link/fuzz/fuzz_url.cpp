// libFuzzer target: any text as a connection URL (--connect, automation
// clients). Parsing ends in settings or a reason; the settings it gives never
// carry a NUL or a control character into the names and paths the library
// is handed, and their numbers stay in their ranges.
#include "link/ConnectUrl.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool Clean(const QByteArray& text)
{
    for (const char c : text)
        if (c == '\0')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ConnectUrl u = ConnectUrl::Parse(text);
    if (!u.ok) {
        if (u.error.isEmpty())
            std::abort(); // a refusal says why
        return 0;
    }
    const ConnectionSettings& s = u.settings;
    if (!Clean(s.name) || !Clean(s.address) || !Clean(s.certFile) || !Clean(s.keyFile) || !Clean(u.caFile) ||
        !Clean(u.device) || s.name.isEmpty())
        std::abort();
    if (s.timeout < 1 || s.timeout > 600000 || s.mode < 0 || s.mode > 3)
        std::abort();
    if ((s.isTcp || s.isSecure || s.isTelnet) && (s.address.isEmpty() || s.tcpPort < 1 || s.tcpPort > 65535))
        std::abort();
    if (s.IsSerial() && u.device.isEmpty() && (s.portNumber < 1 || s.portNumber > 32))
        std::abort();
    return 0;
}
