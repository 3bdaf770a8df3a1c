/* tarquel - Modbus master communication library.
 *
 * C API. All framing, checksums, timing and transport of Modbus messages live
 * here. One I/O thread (started on first use) serves every link; every call is
 * safe from any thread. Nothing here throws.
 *
 * Handles are int64; -1 means failure. Results are int32: 0 = started or
 * success, otherwise one of the result codes below.
 *
 * Addresses in a RequestHead are 1-based point numbers as the user sees them
 * (0 stands for 65536); on the wire the library sends address - 1.
 */
#ifndef TARQUEL_H
#define TARQUEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- result codes ------------------------------------------------------ */
/* 1..255: exception code sent by the slave.                                 */
enum
{
    TQ_OK = 0,
    TQ_EXCEPTION_MALFORMED = 256, /* exception reply without a usable code */
    TQ_OVERRUN = 257,             /* an exchange is already in flight on the link */
    TQ_INVALID_ADDRESS = 258,     /* range runs past 65536, or echo names another address */
    TQ_INVALID_SLAVE = 259,       /* reply from another unit / bad slave id */
    TQ_INVALID_LENGTH = 260,      /* quantity out of protocol limits, byte count wrong, bad MBAP length */
    TQ_INVALID_FUNCTION = 261,    /* unsupported function, or reply with another function */
    TQ_OUT_OF_MEMORY = 262,
    TQ_TIMEOUT = 263,          /* no (complete) reply within the slave response timeout */
    TQ_INVALID_PROTOCOL = 264, /* mode outside 0..3, or operation not valid for the link kind */
    TQ_CHECKSUM = 265,         /* CRC/LRC wrong, non-hex character, broken ASCII frame */
    TQ_WRITE_FAILURE = 268,    /* write echo carries another value or quantity */
    TQ_NOT_AVAILABLE = 269     /* link not up, dropped, or handle unknown */
};

/* ---- function codes (RequestHead.function) ------------------------------- */
enum
{
    TQ_FN_READ_COILS = 1,
    TQ_FN_READ_DISCRETE_INPUTS = 2,
    TQ_FN_READ_HOLDING_REGISTERS = 3,
    TQ_FN_READ_INPUT_REGISTERS = 4,
    TQ_FN_WRITE_SINGLE_COIL = 5,
    TQ_FN_WRITE_SINGLE_REGISTER = 6,
    TQ_FN_WRITE_MULTIPLE_COILS = 15,
    TQ_FN_WRITE_MULTIPLE_REGISTERS = 16,
    TQ_FN_MASK_WRITE_REGISTER = 22,
    TQ_FN_READ_HOLDING_PAIRS = 65 /* holding registers two words a point: 3 on the wire, twice the quantity */
};

/* ---- protocol modes (ConnectInfo.mode, DialInfo.mode) ------------------- */
enum
{
    TQ_MODE_ASCII = 0,
    TQ_MODE_RTU = 1,
    TQ_MODE_DANIEL_ASCII = 2, /* DANIEL/ENRON/OMNI: registers above TQ_WIDE_REGISTERS_ABOVE */
    TQ_MODE_DANIEL_RTU = 3,   /* are 32-bit points, two words each */
    TQ_WIDE_REGISTERS_ABOVE = 5000
};

/* ---- notifications ------------------------------------------------------ */
#define TQ_MSG_LINK_EVENT 1025u  /* link events, to the window slot of ConnectInfo/DialInfo */
#define TQ_MSG_REPLY_READY 1026u /* used by the program for its own reply notification */

enum
{
    TQ_EVENT_CALL_CONNECTED = 1, /* value2 = new connection handle */
    TQ_EVENT_CALL_FAILED = 2,    /* value2 = call handle */
    TQ_EVENT_LINK_UP = 3,        /* value2 = connection handle */
    TQ_EVENT_LINK_DOWN = 4       /* value2 = connection handle */
};

/* The "window" slot of ConnectInfo and DialInfo carries a notification target
 * token obtained from TqRegisterNotifyTarget. Link events are delivered by
 * calling fn(context, message, event, value) on the library's I/O thread,
 * where message is the u32 message number of the block (normally 1025). */
typedef void (*TqNotifyFn)(void* context, uint32_t message, int64_t event, int64_t value);
uint64_t TqRegisterNotifyTarget(TqNotifyFn fn, void* context);
void TqUnregisterNotifyTarget(uint64_t token);

/* ---- structures (byte-exact) ------------------------------------------- */
#pragma pack(push, 1)
typedef struct RequestHead
{
    uint8_t node;
    uint8_t function;
    uint16_t address; /* 1-based; 0 = 65536 */
    uint16_t quantity;
} RequestHead;

typedef struct ConnectInfo
{
    uint64_t window;    /* notification target token */
    uint32_t reserved0; /* 0 */
    uint32_t message;   /* 1025 */
    uint16_t mode;      /* 0 ASCII, 1 RTU, 2 Daniel ASCII, 3 Daniel RTU */
    uint16_t reserved1;
    uint32_t timeout; /* slave response timeout, ms */
} ConnectInfo;

typedef struct SerialParams
{
    uint32_t baud;
    uint8_t parity;   /* 0 none, 1 odd, 2 even */
    uint8_t stopBits; /* 0 one, 2 two */
    uint8_t dataBits; /* 7 or 8 */
    uint8_t reserved0;
    uint32_t waitDsr;    /* non-zero: wait for DSR before sending */
    uint32_t waitCts;    /* non-zero: wait for CTS before sending */
    uint32_t rtsControl; /* 0 disable, 1 enable, 2 handshake, 3 toggle, 65535 manual */
    uint32_t dtrControl; /* 0 disable, 1 enable, 2 handshake */
    uint8_t rtsLead;     /* ms after raising RTS before the first character */
    uint8_t rtsTail;     /* ms after the last character before dropping RTS */
    uint8_t reserved1[2];
} SerialParams;

typedef struct DialInfo
{
    char number[50]; /* NUL-padded */
    uint8_t reserved0[6];
    uint64_t window;  /* notification target token */
    uint32_t message; /* 1025 */
    uint16_t mode;
    uint16_t reserved1;
    uint32_t timeout;
} DialInfo;
#pragma pack(pop)

/* ---- connecting --------------------------------------------------------- */
/* Serial ports: COM 1..32 through the port table (TqSetComPort). */
int64_t ConnectASCII(int32_t comPort, int32_t timeoutMs, const SerialParams* params);
int64_t ConnectRTU(int32_t comPort, int32_t timeoutMs, const SerialParams* params);
int64_t ConnectDanielsASCII(int32_t comPort, int32_t timeoutMs, const SerialParams* params);
int64_t ConnectDanielsRTU(int32_t comPort, int32_t timeoutMs, const SerialParams* params);

/* Modbus/TCP and TelNet. These return at once with a handle; the link comes
 * up in the background and reports event 3 (up) or 4 (failed / dropped).
 * The connect, name lookup included, gets info->timeout ms (2000 when 0),
 * the same time as a slave's reply. ipv4 is in network byte order. TelNet
 * carries RTU or ASCII frames chosen by info->mode. */
int64_t ConnectTCP2(uint32_t ipv4, uint16_t port, const ConnectInfo* info);
int64_t ConnectTelNet(uint32_t ipv4, uint16_t port, const ConnectInfo* info);
int64_t ConnectIP6(const char* host, const char* port, const ConnectInfo* info);
int64_t ConnectTelNetIP6(const char* host, const char* port, const ConnectInfo* info);
/* RTU or ASCII frames (info->mode) through a device server in raw TCP mode:
 * the same as ConnectTelNet / ConnectTelNetIP6 (parameters, events, time-outs)
 * without the Telnet layer: every byte goes out and comes in as it is, 0xFF
 * included. */
int64_t ConnectRawTCP(uint32_t ipv4, uint16_t port, const ConnectInfo* info);
int64_t ConnectRawTCPIP6(const char* host, const char* port, const ConnectInfo* info);

/* Modbus/TCP over TLS 1.2+. Blocks until the handshake is done (or failed,
 * then -1 and GetLastSSLError tells why), within info->timeout ms (2000 when
 * 0) for connect and handshake together. On TLS 1.3 the server judges our
 * certificate only after our side of the handshake: the call also waits for
 * its verdict (its session tickets, or its alert or hang-up, which fail the
 * connect), at most a few handshake times; a server that says nothing then is
 * taken as content. The server certificate is verified against the system
 * trust store plus, when present, "ca.crt" in the folder of certPath, or the
 * file named by the environment variable TARQUEL_CA_FILE. A certificate or
 * key file that is missing or unreadable is named in the failure text. */
int64_t SecureConnect(const char* host, const char* port, int32_t ipv6, const ConnectInfo* info, const char* certPath,
                      const char* keyPath);
/* Text of the last TLS failure: of the calling thread's last SecureConnect,
 * or, when a secure link dropped on a TLS error (an alert) after that, the
 * reason of that drop. "" when none. */
const char* GetLastSSLError(void);
/* Why a network link reported event 4 before it came up: "connection
 * refused", "timed out", "host unreachable", "network unreachable", or the
 * system's text; "" when its connect has not failed or the handle is unknown.
 * Copies at most size-1 bytes and returns their count. */
int32_t GetLinkDownReason(int64_t handle, char* buffer, int32_t size);

/* ---- modem lines -------------------------------------------------------- */
int32_t NumberOfLineDevices(void);
int32_t GetLineDeviceName(int32_t index, char* buffer /* 64 bytes */);
/* lineSelection = line index + 1. Returns a call handle; event 1 or 2 follows. */
int64_t DialCall(int32_t lineSelection, const DialInfo* info);
/* Text of the state of the current (or last) call, at most size-1 bytes. */
int32_t GetCallState(char* buffer, int32_t size);
int32_t AbortTheCall(int64_t callHandle);

/* ---- exchanges ---------------------------------------------------------- */
/* Called on the I/O thread once per finished exchange (or on the thread that
 * read its reply with TqTakeReply). value1 = sequence
 * number of the exchange on its link (1, 2, ...), value2 = number of traffic
 * words ReadDebugData will give for it. The callback may call MODBUSResponse,
 * ReadDebugData, ReadTransparentResponse, PollMODBUS, WriteMODBUS and
 * WriteTransparentString (for its own link or any other) and CloseConnection;
 * the next exchange may be started right there. Every request accepted (0)
 * gets exactly one callback: when a link drops, the exchange in flight ends
 * with 269 and the link counts as down before its callback runs, so a
 * request started from that callback (or later, from any thread) is refused
 * with 269; one accepted just before the drop ends with 269 and its callback.
 *
 * Threads: PollMODBUS, WriteMODBUS, WriteTransparentString check and build
 * the request under the link's short lock and hand the exchange to the I/O
 * thread (on an idle Modbus/TCP link the request bytes may leave from the
 * calling thread); MODBUSResponse, ReadTransparentResponse and ReadDebugData
 * copy under the same lock; SecureConnect blocks its caller (never call it
 * from a callback or notification). */
typedef void (*ModbusCallback)(uint32_t handle, int32_t value1, int32_t value2);
/* An exchange that ended while no callback was set is announced at once,
 * on the calling thread, when the callback is enabled: a request sent before
 * the program saw link event 3 is never left without its callback. */
int32_t EnableModbusCallback(int64_t handle, ModbusCallback callback);

/* For a thread that waits awake for a quick reply: reads, on the calling
 * thread, what has come of the reply to a request whose bytes left from a
 * caller's thread on an idle Modbus/TCP link (the I/O thread was not woken to
 * send it and need not be woken to read its reply). Never blocks. Returns 1
 * when that made the exchange end: its callback has run on the calling thread
 * before this returns. Returns 0 when the reply is not whole yet (call again).
 * Returns 2 when there is nothing to take here: no exchange is out, or it is
 * the I/O thread's (another kind of link, a request the I/O thread sent, a
 * reply it began to read); its callback comes from there as usual, so there
 * is no point in calling again for this exchange. An unknown handle gives
 * 269. Do not call it from the link's own callback. */
int32_t TqTakeReply(int64_t handle);

/* Functions 1-4; and 65: read holding registers as 32-bit points (function 3
 * on the wire for 2 x quantity registers, 2 x quantity words in the reply,
 * quantity at most 62). The handle is checked first: an unknown handle gives
 * 269 before any check of the request (here and in WriteMODBUS). */
int32_t PollMODBUS(int64_t handle, const RequestHead* head);
/* Functions 5, 6, 15, 16, 22. Coil value non-zero goes out as FF00.
 * Function 22 (mask write): data[0] = AND mask, data[1] = OR mask. */
int32_t WriteMODBUS(int64_t handle, const RequestHead* head, const uint16_t* data);
/* Result of the last exchange. head gets the reply's head (the request's head
 * where the reply does not carry a field); words get the data when it came. */
int32_t MODBUSResponse(int64_t handle, RequestHead* head, uint16_t* words, int32_t capacity);

/* Raw frames as built by the program, with a trailing CRC (RTU) or as a full
 * ASCII line. On Modbus/TCP the CRC is replaced by an MBAP header and the
 * reply comes back with a CRC appended so that it looks like an RTU frame. */
int32_t WriteTransparentString(int64_t handle, uint16_t length, const uint8_t* frame);
int32_t ReadTransparentResponse(int64_t handle, int32_t* length, uint8_t* buffer, int32_t capacity);

/* Traffic of the exchange identified by the callback values: each word is
 * byte | direction << 8 (direction 0 sent, 1 received). Returns the number of
 * words written, 0 when the exchange is no longer the latest. */
int32_t ReadDebugData(int64_t handle, uint16_t* words, int32_t value1, int32_t value2);

/* Times of the traffic of that exchange: one per run of words of one
 * direction, in the order ReadDebugData gives them, in microseconds since
 * 1970-01-01 UTC: when the run's first byte was handed to the line (sent) or
 * arrived (received). Returns the number of times written (at most capacity),
 * 0 when the exchange is no longer the latest. */
int32_t TqReadTrafficTimes(int64_t handle, int32_t value1, int64_t* times, int32_t capacity);

/* Pause between exchanges on a link, for all links, ms. */
void SetPollDelay(int32_t ms);
int32_t GetPollDelay(void);

/* Closes the link; an exchange in flight ends without a callback. When it
 * returns, no callback of this link runs any more: it waits for one that is
 * running, so do not call it while holding a lock your callback takes (from
 * inside the callback itself it is fine). A network link that dropped or never
 * came up (event 4) keeps its handle known, answering 269, until
 * CloseConnection frees it; that CloseConnection returns 0. */
int32_t CloseConnection(int64_t handle);

/* ---- platform extras ---------------------------------------------------- */
/* Port table: COM n -> device path. By default COM n is the n-th serial device
 * found (/dev/serial/by-id/ *, ttyUSB*, ttyACM*, ttyS* that exist). */
int32_t TqSetComPort(int32_t comPort, const char* devicePath);
int32_t TqGetComPort(int32_t comPort, char* buffer, int32_t size);
/* Modem lines: name shown to the user and the serial device of the modem. */
void TqClearLineDevices(void);
int32_t TqAddLineDevice(const char* name, const char* devicePath);
/* The two ends of a network link (Modbus/TCP, TLS, TelNet, raw TCP) as they
 * were when it came up: family 4 or 6 (0 for none), the address in network
 * byte order (IPv4 in the first 4 bytes), the port in host order. 0 on
 * success; 269 for a serial or modem link, a link not up yet or an unknown
 * handle. */
typedef struct TqEndpoint
{
    uint8_t family;
    uint8_t reserved;
    uint16_t port;
    uint8_t address[16];
} TqEndpoint;
int32_t TqGetLinkEndpoints(int64_t handle, TqEndpoint* local, TqEndpoint* remote);
/* Closes every link and stops the I/O thread (the next call restarts it).
 * exit() does this too, before static destruction. */
void TqShutdown(void);

#ifdef __cplusplus
}
#endif

#endif
