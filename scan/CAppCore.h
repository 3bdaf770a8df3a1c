#pragma once

#include "scan/ApplicationState.h"
#include "link/CLinkHub.h"

class CConnectCommand;
struct ConnectDlgValues;

// The application's core without a widget: the link hub and the application
// state side by side, with the connect command wired to both (its failures
// are the hub's messages, a dialled call is announced by dialStarted). Owned
// by the main frame; tests and benchmarks use it directly.
class CAppCore : public CLinkHub, public ApplicationState
{
    Q_OBJECT

public:
    explicit CAppCore(QObject* parent = nullptr);
    ~CAppCore() override;

    // See CConnectCommand.
    ConnectDlgValues ConnectPreset(int32_t lineDevices) const;
    CConnect* Connect(const ConnectDlgValues& values);
    CConnect* OpenConnection(const ConnectionSettings& settings);
    CConnect* QuickConnect() { return OpenConnection(quickSettings); }
    bool Dial(int32_t lineSelection, int32_t timeout, int32_t mode);

    // Documents register themselves while they live: as requesters of the
    // link and in the application's document list.
    void AddDocument(CKestrov64Doc* doc, IRequester* requester);
    void RemoveDocument(CKestrov64Doc* doc, IRequester* requester);

    // The automation scan rate: a value from 50 to 10000 ms takes effect (and
    // the service timer follows automationRateChanged); any other changes
    // nothing. Returns the rate in force.
    static constexpr int32_t kAutomationRateMin = 50;
    static constexpr int32_t kAutomationRateMax = 10000;
    int32_t SetAutomationScanRate(int32_t ms);

signals:
    void dialStarted(qint64 callHandle, const QByteArray& number);
    // A document joined or left the application's list.
    void documentAdded(CKestrov64Doc* doc);
    void documentRemoved(CKestrov64Doc* doc);
    void automationRateChanged(int ms);

protected:
    void OnCallEvent(int64_t event, int64_t value) override;
    void OnLinkLost() override;

private:
    CConnectCommand Command();
};
