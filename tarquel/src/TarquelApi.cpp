// The C entry points: argument checks here, the work in Link on the I/O thread.
#include <arpa/inet.h>
#include <cstring>
#include <string>

#include <asio/post.hpp>

#include "Library.h"
#include "LineTable.h"
#include "Link.h"
#include "PortTable.h"
#include "SerialTransport.h"
#include "TcpTransport.h"
#include "TelnetTransport.h"
#include "TlsTransport.h"
#include "tarquel.h"

// Callers fill these structs on their side of the C interface, so a changed size would make both
// sides disagree about where the fields lie.
static_assert(sizeof(RequestHead) == 6);
static_assert(sizeof(ConnectInfo) == 24);
static_assert(sizeof(SerialParams) == 28);
static_assert(sizeof(DialInfo) == 76);

using tarquel::Library;
using tarquel::Link;

namespace {

// The calling thread's last SecureConnect failure and its number (see
// NextTlsFailureNumber); GetLastSSLError's text lives in lastSslShown.
thread_local std::string lastSslError;
thread_local uint64_t lastSslNumber = 0;
thread_local std::string lastSslShown;

// Every recorded text takes a new number, by which GetLastSSLError tells whether it or a dropped
// connection came later.
void SetSslError(const std::string& text)
{
    lastSslError = text;
    lastSslNumber = tarquel::NextTlsFailureNumber();
}

// Zero and negative values mean the default of 2000 ms.
int ResponseTimeout(int ms)
{
    return ms > 0 ? ms : 2000;
}

// Reads at most max bytes, so text needs no terminator within that range. Null gives an empty
// string, which ConnectNetwork refuses.
std::string Bounded(const char* text, size_t max)
{
    return text ? std::string(text, strnlen(text, max)) : std::string();
}

// Only creates the link; the caller still has to give it a transport and add it to the library
// before its handle can be found. A message of 0 selects TQ_MSG_LINK_EVENT.
std::shared_ptr<Link> MakeLink(Link::Kind kind, int mode, int timeoutMs, uint64_t target, uint32_t message)
{
    Link::Setup setup;
    setup.kind = kind;
    setup.mode = mode;
    setup.timeoutMs = ResponseTimeout(timeoutMs);
    setup.target = target;
    setup.message = message ? message : TQ_MSG_LINK_EVENT;
    auto& lib = Library::Instance();
    return std::make_shared<Link>(lib.Io(), lib.NextHandle(), setup);
}

int64_t ConnectNetwork(Link::Kind kind, const std::string& host, const std::string& port, const ConnectInfo* info)
{
    if (!info || info->mode > TQ_MODE_DANIEL_RTU || host.empty() || port.empty())
        return -1;
    auto link = MakeLink(kind, info->mode, static_cast<int>(info->timeout), info->window, info->message);
    std::unique_ptr<tarquel::TcpTransport> transport;
    if (kind == Link::Kind::Telnet || kind == Link::Kind::RawTcp)
        transport =
            std::make_unique<tarquel::TelnetTransport>(Library::Instance().Io(), *link, kind == Link::Kind::Telnet);
    else
        transport = std::make_unique<tarquel::TcpTransport>(Library::Instance().Io(), *link);
    auto* raw = transport.get();
    link->Adopt(std::move(transport));
    Library::Instance().Add(link);
    const int connectMs = ResponseTimeout(static_cast<int>(info->timeout));
    asio::post(Library::Instance().Io(), [link, raw, host, port, connectMs] { raw->Connect(host, port, connectMs); });
    return link->Handle();
}

// The value is used as it lies in memory, so it must be in network byte order, as in_addr expects.
std::string Ipv4Text(uint32_t ipv4)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = ipv4;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// Unlike the network connects, this opens the device on the calling thread, so a missing or
// refused port gives -1 at once. The link is added only after Open succeeded.
int64_t ConnectSerial(int32_t comPort, int32_t timeoutMs, const SerialParams* params, int mode)
{
    if (!params)
        return -1;
    const std::string device = tarquel::PortTable::Get(comPort);
    if (device.empty())
        return -1;
    auto link = MakeLink(Link::Kind::Serial, mode, timeoutMs, 0, 0);
    auto transport = std::make_unique<tarquel::SerialTransport>(Library::Instance().Io(), *link);
    std::string error;
    if (!transport->Open(device, *params, error))
        return -1;
    link->Adopt(std::move(transport));
    Library::Instance().Add(link);
    asio::post(Library::Instance().Io(), [link] { link->StartUp(); });
    link->MarkUp(); // requests posted from now on run after StartUp
    return link->Handle();
}

} // namespace

extern "C" {

uint64_t TqRegisterNotifyTarget(TqNotifyFn fn, void* context)
{
    return Library::Instance().RegisterTarget(fn, context);
}

void TqUnregisterNotifyTarget(uint64_t token)
{
    Library::Instance().UnregisterTarget(token);
}

// The four serial entry points differ only in the mode they pass, 0 to 3, the same range the other
// connects accept in info->mode.
int64_t ConnectASCII(int32_t comPort, int32_t timeoutMs, const SerialParams* params)
{
    return ConnectSerial(comPort, timeoutMs, params, 0);
}

int64_t ConnectRTU(int32_t comPort, int32_t timeoutMs, const SerialParams* params)
{
    return ConnectSerial(comPort, timeoutMs, params, 1);
}

int64_t ConnectDanielsASCII(int32_t comPort, int32_t timeoutMs, const SerialParams* params)
{
    return ConnectSerial(comPort, timeoutMs, params, 2);
}

int64_t ConnectDanielsRTU(int32_t comPort, int32_t timeoutMs, const SerialParams* params)
{
    return ConnectSerial(comPort, timeoutMs, params, 3);
}

int64_t ConnectTCP2(uint32_t ipv4, uint16_t port, const ConnectInfo* info)
{
    return ConnectNetwork(Link::Kind::Tcp, Ipv4Text(ipv4), std::to_string(port), info);
}

int64_t ConnectTelNet(uint32_t ipv4, uint16_t port, const ConnectInfo* info)
{
    return ConnectNetwork(Link::Kind::Telnet, Ipv4Text(ipv4), std::to_string(port), info);
}

// Host and port are cut at 200 and 32 bytes. A null pointer becomes an empty string and gives -1.
int64_t ConnectIP6(const char* host, const char* port, const ConnectInfo* info)
{
    return ConnectNetwork(Link::Kind::Tcp, Bounded(host, 200), Bounded(port, 32), info);
}

int64_t ConnectTelNetIP6(const char* host, const char* port, const ConnectInfo* info)
{
    return ConnectNetwork(Link::Kind::Telnet, Bounded(host, 200), Bounded(port, 32), info);
}

int64_t ConnectRawTCP(uint32_t ipv4, uint16_t port, const ConnectInfo* info)
{
    return ConnectNetwork(Link::Kind::RawTcp, Ipv4Text(ipv4), std::to_string(port), info);
}

int64_t ConnectRawTCPIP6(const char* host, const char* port, const ConnectInfo* info)
{
    return ConnectNetwork(Link::Kind::RawTcp, Bounded(host, 200), Bounded(port, 32), info);
}

int64_t SecureConnect(const char* host, const char* port, int32_t, const ConnectInfo* info, const char* certPath,
                      const char* keyPath)
{
    SetSslError("");
    auto& lib = Library::Instance();
    if (!info || info->mode > TQ_MODE_DANIEL_RTU || !host || !port || !certPath || !keyPath) {
        SetSslError("invalid arguments");
        return -1;
    }
    if (lib.OnIoThread()) {
        SetSslError("SecureConnect cannot wait on the library's own thread");
        return -1;
    }
    auto link = MakeLink(Link::Kind::Tls, info->mode, static_cast<int>(info->timeout), info->window, info->message);
    auto transport = std::make_unique<tarquel::TlsTransport>(lib.Io(), *link);
    std::string error;
    if (!transport->Prepare(Bounded(certPath, 128), Bounded(keyPath, 128), error)) {
        SetSslError(error);
        return -1;
    }
    auto* raw = transport.get();
    link->Adopt(std::move(transport));
    auto ready = link->ConnectWaiter();
    lib.Add(link);
    const int handshakeMs = ResponseTimeout(static_cast<int>(info->timeout));
    asio::post(lib.Io(), [link, raw, h = Bounded(host, 200), p = Bounded(port, 32), handshakeMs] {
        raw->Connect(h, p, handshakeMs);
    });
    // The transport's own deadline ends the wait; the margin only guards against a stuck thread.
    const bool up =
        ready.wait_for(std::chrono::milliseconds(handshakeMs + 5000)) == std::future_status::ready && ready.get();
    if (!up) {
        auto why = std::make_shared<std::promise<std::string>>();
        auto text = why->get_future();
        asio::post(lib.Io(), [link, raw, why] { why->set_value(raw->FailureText()); });
        text.wait_for(std::chrono::seconds(2));
        std::string reason = text.valid() && text.wait_for(std::chrono::seconds(0)) == std::future_status::ready
                                 ? text.get()
                                 : "TLS handshake did not finish";
        SetSslError(reason.empty() ? "TLS connection failed" : reason);
        lib.Forget(link->Handle());
        link->Close(false);
        return -1;
    }
    return link->Handle();
}

const char* GetLastSSLError(void)
{
    uint64_t dropNumber = 0;
    std::string drop = tarquel::LastTlsDrop(dropNumber);
    // The later of two events wins: this thread's last SecureConnect failure or the last dropped
    // connection. On a thread that never called SecureConnect the number is 0, so a drop with a
    // higher number is shown. The result is kept in a thread-local string, so the returned pointer
    // holds until the same thread calls this again.
    lastSslShown = dropNumber > lastSslNumber ? std::move(drop) : lastSslError;
    return lastSslShown.c_str();
}

int32_t GetLinkDownReason(int64_t handle, char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return 0;
    auto link = Library::Instance().Find(handle);
    const std::string reason = link ? link->DownReason() : std::string();
    const size_t n = std::min(reason.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, reason.data(), n);
    buffer[n] = '\0';
    return static_cast<int32_t>(n);
}

int32_t NumberOfLineDevices(void)
{
    return tarquel::LineTable::Count();
}

// The buffer must hold 64 bytes whatever the length of the name, as strncpy fills the rest of its
// 63 bytes with zeros.
int32_t GetLineDeviceName(int32_t index, char* buffer)
{
    std::string name;
    if (!buffer || !tarquel::LineTable::Name(index, name))
        return -1;
    std::strncpy(buffer, name.c_str(), 63);
    buffer[63] = '\0';
    return 0;
}

int64_t DialCall(int32_t lineSelection, const DialInfo* info)
{
    auto& lib = Library::Instance();
    std::string device;
    if (!info || info->mode > TQ_MODE_DANIEL_RTU || !tarquel::LineTable::Device(lineSelection - 1, device)) {
        lib.SetCallState("Invalid Line");
        return -1;
    }
    auto link = MakeLink(Link::Kind::Modem, info->mode, static_cast<int>(info->timeout), info->window, info->message);
    auto transport = std::make_unique<tarquel::SerialTransport>(lib.Io(), *link);
    SerialParams modem{};
    modem.baud = 19200;
    modem.dataBits = 8;
    modem.dtrControl = 1;
    modem.rtsControl = 1;
    std::string error;
    if (!transport->Open(device, modem, error)) {
        lib.SetCallState("Line Unavailable");
        return -1;
    }
    link->Adopt(std::move(transport));
    lib.Add(link);
    const std::string number = Bounded(info->number, sizeof info->number);
    asio::post(lib.Io(), [link, number] { link->StartDial(number); });
    return link->Handle();
}

// Returns the number of characters copied, without the terminator. With size 5, "Invalid Line"
// gives "Inva" and 4.
int32_t GetCallState(char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return 0;
    const std::string state = Library::Instance().CallState();
    const size_t n = std::min(state.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, state.data(), n);
    buffer[n] = '\0';
    return static_cast<int32_t>(n);
}

// Differs from CloseConnection only in the flag given to Close.
int32_t AbortTheCall(int64_t callHandle)
{
    auto link = Library::Instance().Forget(callHandle);
    if (!link)
        return TQ_NOT_AVAILABLE;
    link->Close(true);
    return TQ_OK;
}

int32_t EnableModbusCallback(int64_t handle, ModbusCallback callback)
{
    auto link = Library::Instance().Find(handle);
    if (!link)
        return TQ_NOT_AVAILABLE;
    link->SetCallback(callback);
    return TQ_OK;
}

int32_t TqTakeReply(int64_t handle)
{
    auto link = Library::Instance().Find(handle);
    if (!link)
        return TQ_NOT_AVAILABLE;
    return link->TakeReply();
}

// The handle is checked first: an unknown handle answers 269 whatever else is wrong.
int32_t PollMODBUS(int64_t handle, const RequestHead* head)
{
    auto link = Library::Instance().Find(handle);
    if (!link)
        return TQ_NOT_AVAILABLE;
    if (!head)
        return TQ_INVALID_LENGTH;
    // Accepts the read functions only, the set that PduCodec::Build treats as reads; writes have
    // to go through WriteMODBUS.
    if (!(head->function >= 1 && head->function <= 4) && head->function != 65)
        return TQ_INVALID_FUNCTION;
    return link->Request(*head, nullptr);
}

// The data pointer is not checked here; PduCodec::Build answers a write without data with
// TQ_INVALID_LENGTH.
int32_t WriteMODBUS(int64_t handle, const RequestHead* head, const uint16_t* data)
{
    auto link = Library::Instance().Find(handle);
    if (!link)
        return TQ_NOT_AVAILABLE;
    if (!head)
        return TQ_INVALID_LENGTH;
    const uint8_t f = head->function;
    if (f != 5 && f != 6 && f != 15 && f != 16 && f != 22)
        return TQ_INVALID_FUNCTION;
    return link->Request(*head, data);
}

int32_t MODBUSResponse(int64_t handle, RequestHead* head, uint16_t* words, int32_t capacity)
{
    auto link = Library::Instance().Find(handle);
    return link ? link->Response(head, words, capacity) : TQ_NOT_AVAILABLE;
}

int32_t WriteTransparentString(int64_t handle, uint16_t length, const uint8_t* frame)
{
    auto link = Library::Instance().Find(handle);
    return link ? link->Transparent(frame, length) : TQ_NOT_AVAILABLE;
}

int32_t ReadTransparentResponse(int64_t handle, int32_t* length, uint8_t* buffer, int32_t capacity)
{
    auto link = Library::Instance().Find(handle);
    if (!link) {
        // Zeroed so that a caller who ignores the return value does not use a stale length.
        if (length)
            *length = 0;
        return TQ_NOT_AVAILABLE;
    }
    return link->TransparentResponse(length, buffer, capacity);
}

// An unknown handle gives 0 here and in TqReadTrafficTimes, not an error code as in the calls
// above.
int32_t ReadDebugData(int64_t handle, uint16_t* words, int32_t value1, int32_t value2)
{
    auto link = Library::Instance().Find(handle);
    return link ? link->Debug(words, value1, value2) : 0;
}

int32_t TqReadTrafficTimes(int64_t handle, int32_t value1, int64_t* times, int32_t capacity)
{
    auto link = Library::Instance().Find(handle);
    return link ? link->TrafficTimes(times, value1, capacity) : 0;
}

int32_t TqGetLinkEndpoints(int64_t handle, TqEndpoint* local, TqEndpoint* remote)
{
    auto link = Library::Instance().Find(handle);
    return link && link->Endpoints(local, remote) ? TQ_OK : TQ_NOT_AVAILABLE;
}

void SetPollDelay(int32_t ms)
{
    Library::Instance().SetPollDelay(ms);
}

int32_t GetPollDelay(void)
{
    return Library::Instance().PollDelay();
}

int32_t CloseConnection(int64_t handle)
{
    auto link = Library::Instance().Forget(handle);
    if (!link)
        return TQ_NOT_AVAILABLE;
    link->Close(false);
    return TQ_OK;
}

// PortTable::Set checks the range, so a port outside 1 to 32 answers TQ_INVALID_ADDRESS.
int32_t TqSetComPort(int32_t comPort, const char* devicePath)
{
    return tarquel::PortTable::Set(comPort, devicePath ? devicePath : "") ? TQ_OK : TQ_INVALID_ADDRESS;
}

// Reports what a serial connect would open now, including a device found by discovery. With no
// device the buffer gets an empty string and the result is TQ_NOT_AVAILABLE; a path longer than
// size - 1 is cut.
int32_t TqGetComPort(int32_t comPort, char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return TQ_INVALID_LENGTH;
    const std::string device = tarquel::PortTable::Get(comPort);
    const size_t n = std::min(device.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, device.data(), n);
    buffer[n] = '\0';
    return device.empty() ? TQ_NOT_AVAILABLE : TQ_OK;
}

void TqClearLineDevices(void)
{
    tarquel::LineTable::Clear();
}

int32_t TqAddLineDevice(const char* name, const char* devicePath)
{
    if (!name || !devicePath)
        return -1;
    // The name is cut to the 63 characters that GetLineDeviceName can return; the path is stored
    // at full length.
    return tarquel::LineTable::Add(Bounded(name, 63), devicePath);
}

void TqShutdown(void)
{
    Library::Instance().Shutdown();
}

} // extern "C"
