/*
 * Joins the link hub and the application state in one object and passes connection work to a
 * CConnectCommand built for each call. Documents enter and leave through a matched pair of calls
 * that update the document list and the hub's requesters first and emit the signal last. A link
 * event arrives through the protected overrides.
 */
#include "scan/CAppCore.h"

#include "link/CConnectCommand.h"

#include <algorithm>

CAppCore::CAppCore(QObject* parent) : CLinkHub(parent)
{
    quickSettings.connectInfo.window = NotifyToken();
}

CAppCore::~CAppCore() = default;

CConnectCommand CAppCore::Command()
{
    // The object goes in twice, once for each of its two bases.
    return CConnectCommand(*this, *this,
                           [this](int64_t call, const QByteArray& number) { emit dialStarted(call, number); });
}

ConnectDlgValues CAppCore::ConnectPreset(int32_t lineDevices) const
{
    return CConnectCommand::Preset(*this, *this, lineDevices);
}

CConnect* CAppCore::Connect(const ConnectDlgValues& values)
{
    return Command().Run(values);
}

CConnect* CAppCore::OpenConnection(const ConnectionSettings& settings)
{
    return Command().Open(settings);
}

bool CAppCore::Dial(int32_t lineSelection, int32_t timeout, int32_t mode)
{
    return Command().Dial(lineSelection, timeout, mode);
}

void CAppCore::OnCallEvent(int64_t event, int64_t value)
{
    Command().OnCallEvent(event, value);
}

void CAppCore::OnLinkLost()
{
    connectionText.clear();
}

void CAppCore::AddDocument(CKestrov64Doc* doc, IRequester* requester)
{
    documents.push_back(doc);
    AddRequester(requester);
    emit documentAdded(doc);
}

void CAppCore::RemoveDocument(CKestrov64Doc* doc, IRequester* requester)
{
    // A document that is not listed leaves the list unchanged.
    documents.erase(std::remove(documents.begin(), documents.end(), doc), documents.end());
    RemoveRequester(requester);
    emit documentRemoved(doc);
}

int32_t CAppCore::SetAutomationScanRate(int32_t ms)
{
    if (ms < kAutomationRateMin || ms > kAutomationRateMax)
        return automationScanRate;
    // Stored before the signal, so a slot reading the rate sees the new one.
    automationScanRate = ms;
    emit automationRateChanged(ms);
    return automationScanRate;
}
