#include "automation/CDocumentObject.h"

#include "automation/AutomationNames.h"
#include "automation/CAutomationServer.h"
#include "scan/CAppCore.h"
#include "scan/CKestrov64Doc.h"

CDocumentObject::CDocumentObject(CAutomationServer& server, CKestrov64Doc& doc)
    : QObject(nullptr), server_(server), doc_(doc)
{
}

short CDocumentObject::CreatePollRequest(short node, int address, short length)
{
    return doc_.CreatePollRequest(node, address, length);
}

short CDocumentObject::ReadValue(short id, short index, short& value)
{
    int16_t v = 0;
    const int16_t code = doc_.ReadValue(id, index, v);
    value = v;
    return code;
}

short CDocumentObject::WriteValue(short id, short index, short value)
{
    return doc_.WriteValue(id, index, value);
}

short CDocumentObject::ModifyPollRequest(short id, short node, int address, short length)
{
    return doc_.ModifyPollRequest(id, node, address, length);
}

short CDocumentObject::DeletePollRequest(short id)
{
    return doc_.DeletePollRequest(id);
}

short CDocumentObject::CreatePollRequest2(short node, short function, short address, short length)
{
    return doc_.CreatePollRequest2(node, function, address, length);
}

short CDocumentObject::ReadFloat(short id, short index, double& value)
{
    float v = 0.0f;
    const int16_t code = doc_.ReadFloat(id, index, v);
    value = v;
    return code;
}

short CDocumentObject::ReadWSFloat(short id, short index, double& value)
{
    float v = 0.0f;
    const int16_t code = doc_.ReadWSFloat(id, index, v);
    value = v;
    return code;
}

short CDocumentObject::WriteFloat(short id, short index, double value)
{
    return doc_.WriteFloat(id, index, static_cast<float>(value));
}

short CDocumentObject::WriteWSFloat(short id, short index, double value)
{
    return doc_.WriteWSFloat(id, index, static_cast<float>(value));
}

int CDocumentObject::SetScanRate(int milliseconds)
{
    return doc_.SetScanRate(milliseconds);
}

void CDocumentObject::SetConnection(const QString& name)
{
    const QByteArray bytes = name.toLatin1();
    if (!doc_.App().IsConnectionOpen(bytes)) {
        sendErrorReply(AutomationNames::kErrorNoConnection,
                       QStringLiteral("No open connection named \"%1\"").arg(name));
        return;
    }
    doc_.connectionName = bytes;
    doc_.lostConnectionName.clear(); // the client's choice is the binding now
    doc_.UpdateTitle();
}

void CDocumentObject::Show()
{
    QString error;
    if (!server_.ShowDocument(doc_, &error))
        sendErrorReply(AutomationNames::kErrorNoWindow, error);
}
