#pragma once

#include "common/ColorRef.h"
#include "common/LogFont.h"
#include "link/CModbusMsg.h"
#include "link/FrameStore.h"
#include "scan/AutomationService.h"
#include "scan/CaptureSettings.h"
#include "scan/CaptureState.h"
#include "scan/DisplaySettings.h"
#include "scan/FormState.h"
#include "scan/FramePlacement.h"
#include "scan/TrafficRing.h"
#include "link/IRequester.h"
#include "link/SubmitOutcome.h"
#include "common/DisplayDefaults.h"
#include "scan/PollDefinition.h"

#include <QDateTime>
#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CAppCore;
class IFormItems;

// The document behind a scan window (or a custom form): its title, and the
// parts it owns for its jobs: the poll definition with its counters
// (PollDefinition), the display settings (DisplaySettings), the frame
// placement (FramePlacement),
// the form state (FormState), the stored capture settings (CaptureSettings),
// the traffic ring with the frame store (TrafficRing), a running capture's
// state (CaptureState) and the automation service (AutomationService). Views
// listen to updateViews(hint). The link reaches it as a requester.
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

    static constexpr int trafficSize = TrafficRing::kSize;
    static constexpr int kCaptureWords = CaptureState::kWords;

    explicit CKestrov64Doc(CAppCore& app, QObject* parent = nullptr);
    ~CKestrov64Doc() override;

    CAppCore& App() const { return app_; }

    int32_t ownerId = 0;
    QString baseTitle;
    QString title;

    int32_t isForm = 0;
    using FormItemsMaker = std::unique_ptr<IFormItems> (*)();
    // Installed once by the program (and by tests) before documents are made.
    static void SetFormItemsMaker(FormItemsMaker maker);

    QObject* scanView = nullptr; // not owned

    // Its window has closed: the document leaves the application at once (its
    // records withdrawn, out of the document list) although the object lives
    // until the window is deleted. Destruction does it when nobody did.
    void Retire();

    // A new, empty document: framework title, last opened connection.
    void InitNew(const QString& frameworkTitle);
    // The document got a file name (open, save as): it becomes the title.
    void SetBaseTitle(const QString& fileTitle);
    void UpdateTitle();

    // Where its window stood, as the document file keeps it.
    const FramePlacement& Placement() const { return placement_; }
    FramePlacement& Placement() { return placement_; }

    // Locked or not, the lock password, the form's items and its view.
    const FormState& Form() const { return form_; }
    FormState& Form() { return form_; }

    // The display settings as one set (file records, application defaults).
    void ApplyDisplay(const DisplayDefaults& display) { display_.Apply(display); }
    // Format, hex addresses, traffic display, font and colours.
    const DisplaySettings& Display() const { return display_; }
    DisplaySettings& Display() { return display_; }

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
    const QByteArray& ConnectionName() const override { return poll_.ConnectionName(); }
    // Takes name when it has no connection (and lost none of another name);
    // the title follows.
    void ConnectionOpened(const QByteArray& name) override;
    // 266 on the scan request, hint 1, no connection name (it is kept as the
    // lost one), the title follows.
    void ConnectionClosed() override;
    // The name the window's file stores: its connection, or the one it lost.
    const QByteArray& BoundConnectionName() const { return poll_.BoundConnectionName(); }

    // What the window polls, where, how often, and how it went.
    const PollDefinition& Poll() const { return poll_; }
    PollDefinition& Poll() { return poll_; }

    // One tick of the scan view's poll timer. outstanding is the view's flag;
    // the view clears it on hint 1.
    void PollStep(bool& outstanding);

    // The automation interface: other programs define poll requests by
    // Modicon reference, read their latest values and queue writes (the
    // service part of the document; its codes are described there).
    static constexpr int kMaxAutomationLength = AutomationService::kMaxLength;
    static constexpr int kMaxPendingWrites = AutomationService::kMaxPendingWrites;
    static constexpr int16_t kMaxNode = AutomationService::kMaxNode;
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
    const CModbusMsg* PollRequest(int16_t id) const;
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
    const AutomationService& Automation() const { return automation_; }
    AutomationService& Automation() { return automation_; }
    // An automation request is out on the connection.
    bool AutomationBusy() const { return automation_.Busy(); }

    // Logical traffic sequence, 0 = oldest.
    int TrafficLength() const { return traffic_.Length(); }
    uint8_t TrafficByte(int k) const { return traffic_.Byte(k); }
    uint8_t TrafficDir(int k) const { return traffic_.Dir(k); }
    bool TrafficWrapped() const { return traffic_.Wrapped(); }
    // The capture as the document file keeps it: on, path, mode, interval.
    const CaptureSettings& CaptureSetup() const { return captureSetup_; }
    CaptureSettings& CaptureSetup() { return captureSetup_; }
    // A running text capture's averages and the time of its last record.
    CaptureState& Capture() { return capture_; }
    const CaptureState& Capture() const { return capture_; }
    // The frames of this document's exchanges, for the pcapng export.
    const FrameStore& Frames() const { return traffic_.Frames(); }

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
    CAppCore& app_;
    FormState form_;
    PollDefinition poll_;
    DisplaySettings display_;
    FramePlacement placement_;
    TrafficRing traffic_;
    CaptureSettings captureSetup_;
    CaptureState capture_;
    AutomationService automation_{*this};
    bool modified_ = false;
    bool retired_ = false;
};
