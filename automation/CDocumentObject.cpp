/*
 * Passes the bus calls made on one document on to that document, converting only where D-Bus types
 * differ from the document's own. The numeric methods forward directly and return its result
 * codes. The methods working in a named format go through ValueAs, and Show goes back to the
 * server, which owns the windowless documents. Bad names and bad values are answered as D-Bus
 * errors rather than as codes.
 */
#include "automation/CDocumentObject.h"

#include "automation/AutomationNames.h"
#include "automation/CAutomationServer.h"
#include "automation/ValueAs.h"
#include "link/ResultText.h"
#include "scan/CAppCore.h"
#include "scan/CKestrov64Doc.h"
#include "scan/FormatTable.h"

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
    // D-Bus has no single-precision type, so the float is read locally and widened, which loses
    // nothing.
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
    // Narrowing rounds to the nearest float: a client's 0.1 is not written with the full precision
    // of a double.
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

short CDocumentObject::ReadValueAs(short id, short index, const QString& format, QString& value)
{
    const int code = FormatByName(format);
    if (code < 0) {
        sendErrorReply(AutomationNames::kErrorBadFormat, QStringLiteral("No display format \"%1\"").arg(format));
        return 0;
    }
    const CModbusMsg* r = doc_.PollRequest(id);
    // Functions 1 and 2 read single bits in Modbus, so such a request has no registers to put
    // together into a formatted value.
    if (!r || r->function == 1 || r->function == 2)
        return ResultCode::SlaveException; // no such request, as ReadFloat says it
    if (!ValueAs::Read(*r, index, code, value))
        return ResultCode::InvalidAddress;
    // The text is filled in even if the request's result is an error code, so a client has to
    // check the code before it relies on the value.
    return static_cast<short>(r->result);
}

short CDocumentObject::WriteValueAs(short id, short index, const QString& format, const QString& value)
{
    const int code = FormatByName(format);
    if (code < 0) {
        sendErrorReply(AutomationNames::kErrorBadFormat, QStringLiteral("No display format \"%1\"").arg(format));
        return 0;
    }
    std::vector<uint16_t> words;
    QString error;
    // The whole text is converted before anything is sent, so a value the format cannot hold
    // writes no register at all.
    if (!ValueAs::Words(code, value, words, error)) {
        sendErrorReply(AutomationNames::kErrorBadValue, error);
        return 0;
    }
    return doc_.WriteWords(id, index, words);
}

void CDocumentObject::SetConnection(const QString& name)
{
    const QByteArray bytes = name.toLatin1();
    if (!doc_.App().IsConnectionOpen(bytes)) {
        sendErrorReply(AutomationNames::kErrorNoConnection,
                       QStringLiteral("No open connection named \"%1\"").arg(name));
        return;
    }
    // Reached only with the name of an open connection; an unknown name leaves the old binding in
    // place.
    doc_.Poll().Bind(bytes); // the client's choice is the binding now
    doc_.UpdateTitle();
}

void CDocumentObject::Show()
{
    QString error;
    // ShowDocument also returns true for a document that already has a window, so a repeated Show
    // is no error.
    if (!server_.ShowDocument(doc_, &error))
        sendErrorReply(AutomationNames::kErrorNoWindow, error);
}
