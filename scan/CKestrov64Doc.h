#pragma once

#include "common/ColorRef.h"
#include "common/LogFont.h"
#include "link/CModbusMsg.h"
#include "link/FrameStore.h"
#include "link/IRequester.h"
#include "link/SubmitOutcome.h"
#include "common/DisplayDefaults.h"

#include <QDateTime>
#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CAppCore;
class IFormItems;

// The document behind a scan window (or a custom form): its poll definition
// and last reply, counters, traffic ring, display settings and capture
// settings. Views listen to updateViews(hint). The link reaches it as a
// requester.
class CKestrov64Doc : public QObject, public IRequester
{
    Q_OBJECT

public:
    // Update hints shared with the views.
    static constexpr int HintNewData = 1;
    static constexpr int HintDefinition = 100;
    static constexpr int HintSlave = 101;
    static constexpr int HintStart = 102;
    static constexpr int HintQuantity = 103;
    static constexpr int HintPointType = 104;
    static constexpr int HintScanRate = 105;
    static constexpr int HintColor = 106;
    static constexpr int HintFont = 107;
    static constexpr int HintDisplay = 108;
    static constexpr int HintWriteReply = 109;
    static constexpr int HintUserCommandReply = 110;
    static constexpr int HintScriptReply = 111;
    static constexpr int HintCountersReset = 112;

    static constexpr int trafficSize = 1024;
    static constexpr int kCaptureWords = 2000;

    explicit CKestrov64Doc(CAppCore& app, QObject* parent = nullptr);
    ~CKestrov64Doc() override;

    CAppCore& App() const { return app_; }

    int32_t ownerId = 0;
    QString baseTitle;
    QString title;
    QByteArray connectionName;
    CModbusMsg scanRequest;
    int32_t scanRate = 1000;
    int32_t displayFormat = 2;
    int32_t hexAddresses = 0;
    int32_t showTraffic = 0;
    LogFont displayFont;
    ColorRef foregroundColor;
    ColorRef backgroundColor;
    ColorRef statusColor;
    int32_t pollCount = 0;
    int32_t responseCount = 0;

    std::vector<uint8_t> trafficData;
    std::vector<uint8_t> trafficDirection;
    int32_t trafficNext = 0;
    int32_t trafficOldest = 0;
    int32_t trafficLast = 0;
    int32_t trafficWrapped = 0;
    // Beside the ring: the frames of this document's exchanges with their
    // times and connection, for the pcapng export. Emptied with the ring.
    static constexpr size_t kFrameStoreSize = 4096;
    FrameStore frames{kFrameStoreSize};

    int32_t captureOn = 0;
    QByteArray capturePath;
    int32_t captureMode = 0;
    int64_t captureFrequency = 0;
    QDateTime lastCaptureTime;
    std::vector<float> captureAverages;
    int32_t captureSamples = 0;
    // The file it was loaded from was saved while capturing: capture is off
    // until the user agrees to restart it on capturePath (which empties that
    // file). Whoever asks clears it.
    bool captureRestartWanted = false;

    std::vector<std::unique_ptr<CModbusMsg>> pollRequests;
    std::vector<std::unique_ptr<CModbusMsg>> pendingWrites;
    int16_t nextRequestId = 0;
    int32_t automationBusy = 0;

    int32_t isForm = 0;
    int32_t locked = 0;
    QByteArray lockPassword; // a verifier (PasswordVerifier), or the plain text of an older file
    // The form's items; every document has a list (empty for a scan window)
    // when a maker is installed, else none and form files are refused.
    std::unique_ptr<IFormItems> formItems;

    using FormItemsMaker = std::unique_ptr<IFormItems> (*)();
    // Installed once by the program (and by tests) before documents are made.
    static void SetFormItemsMaker(FormItemsMaker maker);
    QByteArray reservedText1;
    QByteArray reservedText2;

    // Frame placement as stored in the document file; the GUI applies it.
    int32_t frameMinimized = 0;
    int32_t frameMaximized = 0;
    QRect frameRect;
    bool framePlacementLoaded = false;

    QObject* scanView = nullptr; // not owned
    QObject* formView = nullptr; // not owned

    // Its window has closed: the document leaves the application at once (its
    // records withdrawn, out of the document list) although the object lives
    // until the window is deleted. Destruction does it when nobody did.
    void Retire();

    // A new, empty document: framework title, last opened connection.
    void InitNew(const QString& frameworkTitle);
    // The document got a file name (open, save as): it becomes the title.
    void SetBaseTitle(const QString& fileTitle);
    void UpdateTitle();

    // The display settings as one set (file records, application defaults).
    void ApplyDisplay(const DisplayDefaults& display);
    DisplayDefaults Display() const;

    // On the document's connection, stamped with its owner id; the outcome
    // (with the record back when Refused: 266 when the connection is not
    // open) as CLinkHub::SubmitRequest. Counts a queued poll.
    Submitted QueueRequest(std::unique_ptr<CModbusMsg> request);
    // The same for a record a view keeps in itself (writes, user commands,
    // script steps): it comes back through HandleEmbeddedReply.
    SubmitOutcome QueueEmbedded(CModbusMsg& request);
    void ResetCounters();
    // 266 on the scan request and hint 1: the windows show "not connected"
    // until the next reply.
    void ShowNotConnected();

    // Changed since it was last loaded or saved (the placement of its window
    // included). Whoever changes the document sets it; its window mirrors it
    // and asks about saving on close.
    bool IsModified() const { return modified_; }
    void SetModified(bool modified = true);

    // IRequester
    int32_t OwnerId() const override { return ownerId; }
    void HandleReply(std::unique_ptr<CModbusMsg> request) override;
    void HandleEmbeddedReply(CModbusMsg& request) override;
    void AddTraffic(const uint16_t* words, int count) override;
    void AddFrames(const std::vector<LinkFrame>& frames) override;
    const QByteArray& ConnectionName() const override { return connectionName; }
    // Takes name when it has no connection; the title follows.
    void ConnectionOpened(const QByteArray& name) override;
    // 266 on the scan request, hint 1, no connection name, the title follows.
    void ConnectionClosed() override;

    // One tick of the scan view's poll timer. outstanding is the view's flag;
    // the view clears it on hint 1.
    void PollStep(bool& outstanding);

    // The automation interface: other programs define poll requests by
    // Modicon reference, read their latest values and queue writes. Codes are
    // result codes (0 done, 256 no such request, 258 index or address out of
    // range, 259 node, 260 length, 268 write refused); the read methods
    // return the request's own result code.
    static constexpr int kMaxAutomationLength = 2000;
    static constexpr int kMaxPendingWrites = 2000; // one more is refused
    static constexpr int16_t kMaxNode = 247;
    int16_t CreatePollRequest(int16_t node, int32_t address, int16_t length);
    int16_t ReadValue(int16_t id, int16_t index, int16_t& value) const;
    int16_t WriteValue(int16_t id, int16_t index, int16_t value);
    int16_t ModifyPollRequest(int16_t id, int16_t node, int32_t address, int16_t length);
    int16_t DeletePollRequest(int16_t id);
    int16_t CreatePollRequest2(int16_t node, int16_t function, int16_t address, int16_t length);
    int16_t ReadFloat(int16_t id, int16_t index, float& value) const;
    int16_t ReadWSFloat(int16_t id, int16_t index, float& value) const;
    int16_t WriteFloat(int16_t id, int16_t index, float value);
    int16_t WriteWSFloat(int16_t id, int16_t index, float value);
    // The poll request with this id, or nullptr: what ReadValueAs reads.
    const CModbusMsg* PollRequest(int16_t id) const { return FindPollRequest(id); }
    // Queues words for the holding registers from point index of request id
    // on (function 6 for one word, 16 for more): 256 no request, 258 the
    // words reach beyond the request, 268 not holding registers or too many
    // writes pending, 0 queued.
    int16_t WriteWords(int16_t id, int16_t index, const std::vector<uint16_t>& words);
    // The one automation scan rate of the application (50 to 10000 ms; any
    // other value changes nothing); returns the rate in force.
    int32_t SetScanRate(int32_t milliseconds);
    // One step of the automation service (timer 4, and after write replies):
    // the next pending write, else a new pass over the poll requests.
    void ServiceStep();
    // Every open document's service step: what timer 4 runs.
    static void ServiceAll(CAppCore& app);
    // The Modicon reference as function code and start address; false when
    // the reference names no readable table (2xxxx, above 49999).
    static bool MapAddress(int32_t address, uint8_t& function, uint16_t& start);

    // Logical traffic sequence, 0 = oldest.
    int TrafficLength() const;
    uint8_t TrafficByte(int k) const;
    uint8_t TrafficDir(int k) const;

signals:
    void updateViews(int hint);
    void titleChanged(const QString& title);
    void modifiedChanged(bool modified);
    // The traffic display keeps its lines at logical positions: they move
    // down by this many when the ring overwrote old bytes.
    void trafficShifted(int count);

protected:
    // Automation replies (the next request of the pass goes out).
    virtual void HandleAutomationReply(std::unique_ptr<CModbusMsg> reply);
    // Form item and trend replies: into the form's items.
    virtual void RouteFormReply(const CModbusMsg& reply);

private:
    int16_t NextRequestId();
    CModbusMsg* FindPollRequest(int16_t id) const;
    int16_t ReadFloatHalves(int16_t id, int16_t index, bool lowFirst, float& value) const;
    int16_t QueueWrite(int16_t id, int16_t index, bool asFloat, uint16_t word0, uint16_t word1);
    // Service step 4: queue one automation request on the document's connection.
    SubmitOutcome SendAutomationRequest(std::unique_ptr<CModbusMsg> request);
    int RingIndex(int k) const;

    CAppCore& app_;
    bool modified_ = false;
    bool retired_ = false;
};
