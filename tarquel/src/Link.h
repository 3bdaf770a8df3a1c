#pragma once

#include "DirectSend.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "Framer.h"
#include "QuickReplyTiming.h"
#include "HayesDialer.h"
#include "PduCodec.h"
#include "Transport.h"
#include "tarquel.h"

namespace tarquel {

// A failed connect in a few words for the user ("connection refused",
// "timed out", "host unreachable", ...).
std::string ConnectFailureText(const std::error_code& ec);

// One link to a slave network and its state machine over at most one exchange.
//
// Threads: the public "any thread" members take the link's short lock and
// post the work to the I/O thread; everything else runs on the I/O thread.
// On a plain TCP link, requests may leave from the caller's thread and their
// replies may be read there (DirectSend, TakeReply); the I/O thread then reads
// the socket under the same lock (OnReadable), so that the bytes of a reply
// never split between two readers.
class Link : public TransportOwner
{
public:
    enum class Kind
    {
        Tcp,
        Tls,
        Telnet,
        RawTcp, // RTU/ASCII over a plain TCP stream (device server in raw mode)
        Serial,
        Modem
    };
    struct Setup
    {
        Kind kind = Kind::Tcp;
        int mode = 1;
        int timeoutMs = 2000;
        uint64_t target = 0; // notification target token
        uint32_t message = TQ_MSG_LINK_EVENT;
    };

    Link(asio::io_context& io, int64_t handle, const Setup& setup);
    ~Link() override;

    int64_t Handle() const { return handle_; }
    Kind GetKind() const { return setup_.kind; }
    void Adopt(std::unique_ptr<Transport> transport) { transport_ = std::move(transport); }
    Transport* GetTransport() { return transport_.get(); }
    // SecureConnect waits on this for the end of the handshake.
    std::future<bool> ConnectWaiter();

    // ---- any thread ----
    int Request(const RequestHead& head, const uint16_t* data);
    int Transparent(const uint8_t* frame, uint16_t length);
    int Response(RequestHead* head, uint16_t* words, int32_t capacity);
    int TransparentResponse(int32_t* length, uint8_t* buffer, int32_t capacity);
    int Debug(uint16_t* words, int32_t sequence, int32_t count);
    int TrafficTimes(int64_t* times, int32_t sequence, int32_t capacity);
    bool Endpoints(TqEndpoint* local, TqEndpoint* remote);
    // Why the connect failed ("connection refused", "timed out", ...); empty
    // while it has not failed.
    std::string DownReason();
    void SetCallback(ModbusCallback callback);
    // Reads the reply of a request that went out from a caller's thread, on
    // that thread, while the I/O thread sleeps: 1 when the exchange ended
    // here (its callback has run on this thread), 0 when it is not whole yet,
    // 2 when there is none to take here (see TqTakeReply).
    int TakeReply() { return TakeReply(false); }
    // A new descriptor of the plain TCP socket, for the caller to poll (see
    // TqReplyWatchFd); -1 for other links.
    int WatchFd();
    // While on, the caller reads this link's replies itself (TqSetCallerReads).
    void SetCallerReads(bool on);
    // After Close returns no callback and no link event of this link runs.
    void Close(bool hangUp);
    // A serial device opened by the caller is usable at once.
    void MarkUp();

    // ---- I/O thread ----
    // Waits awake for the reply of the request the I/O thread itself sent
    // straight out, while replies on this link come quicker than the thread
    // would wake (QuickReplyTiming) and it keeps its core; meanwhile other
    // links are served. True when the exchange ended within the wait.
    bool AwaitOnIoThread(asio::io_context& io);
    void StartUp();                            // serial: the device is open
    void StartDial(const std::string& number); // modem line
    void OnConnected(const std::error_code& ec) override;
    void OnRead(const std::error_code& ec, size_t n) override;
    void OnReadable(const std::error_code& ec) override;
    void OnWritten(const std::error_code& ec, size_t n) override;

private:
    enum class State
    {
        Connecting,
        Dialing,
        Idle,
        Pausing,
        Sending,
        Receiving,
        Down
    };
    static constexpr size_t kTx = 1100;
    static constexpr size_t kAcc = 2048;
    static constexpr size_t kDebug = 4096;
    static constexpr size_t kWords = 2000;
    static constexpr size_t kRaw = 600;
    static constexpr size_t kMarks = 64;

    using Clock = std::chrono::steady_clock;
    static constexpr Clock::time_point kNever = Clock::time_point::max();

    // How an exchange ended: what its callback's reader will find.
    struct Outcome
    {
        int rc = TQ_OK;
        RequestHead head{};
        const uint16_t* words = nullptr;
        uint16_t count = 0;
        const uint8_t* raw = nullptr;
        size_t rawLen = 0;
    };
    // What the callback is told of a finished exchange.
    struct Announcement
    {
        int32_t sequence = 0;
        int32_t traffic = 0;
    };

    int TakeReply(bool onIoThread);
    int Queue();
    void Begin();
    void Send();
    void StartReading();
    void ReadNow();
    void EnsureWatching();
    void AskToWatchLocked();
    void TakeBytes(const uint8_t* data, size_t n);
    void TryDecode();
    // Reads what acc_ holds: true with the exchange's outcome once a frame
    // (or an error) is whole; false while more must come, with *gap when only
    // line silence can end what came.
    bool Decode(Outcome& out, bool* gap);
    void TakeFrame(const FrameResult& r, Outcome& out);
    void Finish(const Outcome& out);
    void FinishCode(int rc);
    void FinishRaw(int rc);
    // Under mutex_: the result, its traffic and a new sequence number become
    // what readers find, and the link takes requests again.
    Announcement PublishLocked(const Outcome& out);
    void Announce(const Announcement& a);
    bool SendDirect();
    bool DirectReady() const;
    void AdoptDirect();
    void AdoptDirectLocked();
    void ArmDeadline(int ms);
    void ArmGap();
    void Schedule();
    void OnTimer(const std::error_code& ec, uint64_t seq);
    void OnDeadline();
    void OnGap();
    void LinkLost();
    void Notify(int64_t event);
    // Appends traffic words; a run of a new direction gets a time mark (now
    // unless the bytes left earlier, as a direct send's did).
    void Record(const uint8_t* data, size_t n, uint16_t direction, int64_t atUs = 0);
    void ResetTraffic();
    static int64_t WallMicros();
    void Consume(size_t n);
    void DialRead(size_t n);
    void ModemWrite(const std::string& text);
    bool RtuFraming() const;
    bool MbapFraming() const;
    bool Serialish() const { return setup_.kind == Kind::Serial || setup_.kind == Kind::Modem; }
    bool ExchangeActive() const
    {
        return state_ == State::Pausing || state_ == State::Sending || state_ == State::Receiving;
    }
    std::chrono::microseconds GapTime() const;

    asio::io_context& io_;
    const int64_t handle_;
    const Setup setup_;
    const Framer* framer_;
    std::unique_ptr<Transport> transport_;
    std::shared_ptr<std::promise<bool>> connectPromise_;

    // Guarded by mutex_: the request side and the finished result.
    std::mutex mutex_;
    bool up_ = false;
    std::string downReason_;
    bool busy_ = false;
    bool transparent_ = false;
    bool expectValid_ = true;
    ExchangePlan plan_{};
    Expectation expect_{};
    uint8_t tx_[kTx]{};
    size_t txLen_ = 0;
    uint16_t tid_ = 0;
    int32_t sequence_ = 0;
    int resultRc_ = TQ_NOT_AVAILABLE;
    RequestHead resultHead_{};
    uint16_t resultWords_[kWords]{};
    uint16_t resultCount_ = 0;
    uint8_t resultRaw_[kRaw]{};
    size_t resultRawLen_ = 0;
    uint16_t debugLast_[kDebug]{};
    size_t debugLastLen_ = 0;
    int64_t marksLast_[kMarks]{};
    size_t marksLastLen_ = 0;
    // When a direct send's bytes left the caller's thread.
    int64_t directAt_ = 0;
    bool haveEndpoints_ = false;
    TqEndpoint local_{};
    TqEndpoint remote_{};
    // Bytes of tx_ that already went out from the caller's thread.
    size_t txSkip_ = 0;
    // Requests straight from the caller's thread on an idle plain TCP socket.
    DirectSend direct_;
    // A reply to a direct send began to come in on a caller's thread (TakeReply):
    // its bytes and traffic are in acc_ and debugCur_ already.
    bool directStarted_ = false;
    // The caller reads the replies of its direct sends itself (it watches the
    // socket): the I/O thread then need not wake for them.
    bool callerReads_ = false;
    // The I/O thread has been asked to watch the socket again.
    bool watchAsked_ = false;
    // The link's one timer: written by the I/O thread under the lock, read by
    // SendDirect, which needs a wait that fires no later than its deadline.
    bool timerArmed_ = false;
    Clock::time_point timerAt_{};

    std::recursive_mutex callbackMutex_;
    ModbusCallback callback_ = nullptr;
    // An exchange that ended before anyone listened (the program enables the
    // callback only when it has seen the link come up): told on enabling.
    bool unannounced_ = false;
    int32_t unannouncedSeq_ = 0;
    int32_t unannouncedTraffic_ = 0;
    std::atomic<bool> closed_{false};

    // I/O thread only. One exception: while the reply of a direct send is
    // unclaimed (direct_ pending, the link idle), the exchange's buffers
    // (accLen_, acc_, pdu_, rawOut_, words_, the current traffic, readyAt_)
    // belong to whoever holds mutex_, so that a caller's thread can read the
    // reply (TakeReply); the I/O thread claims them under mutex_ first
    // (AdoptDirectLocked).
    State state_ = State::Connecting;
    bool writing_ = false;
    bool ioWatching_ = false; // a wait for the plain socket to be readable is pending
    bool deferredSend_ = false;
    // One timer for every wait of the link; each wait is a stored time and the
    // timer is only moved when a wait falls before the one it is set for (a
    // wait that fires early finds nothing due and sets the next one).
    asio::steady_timer timer_;
    uint64_t timerSeq_ = 0;
    Clock::time_point pauseUntil_ = kNever;
    Clock::time_point responseBy_ = kNever; // slave response, or the dial
    Clock::time_point silenceBy_ = kNever;  // a broken-off frame
    Clock::time_point readyAt_{};
    Clock::time_point lastActivity_{};
    uint8_t readBuf_[512]{};
    uint8_t acc_[kAcc]{};
    size_t accLen_ = 0;
    uint8_t pdu_[kMaxPdu]{};
    uint8_t rawOut_[kMaxPdu + 3]{};
    uint16_t words_[kWords]{};
    uint16_t debugCur_[kDebug]{};
    size_t debugCurLen_ = 0;
    int64_t marksCur_[kMarks]{};
    size_t marksCurLen_ = 0;
    HayesDialer dialer_;
    // A request sent straight out by the I/O thread is out, and how quickly
    // such requests are answered.
    bool ioSent_ = false;
    QuickReplyTiming ioWait_;
    std::string modemOut_;
};

} // namespace tarquel
