#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>

class CAutomationServer;
class CKestrov64Doc;

// One document on the session bus: the eleven automation methods under their
// own names and argument order (out-parameters become further return values,
// single-precision floats travel as doubles), and SetConnection and Show
// beside them. Lives exactly as long as the document is open.
class CDocumentObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvanti.Kestrov64.Document")

public:
    CDocumentObject(CAutomationServer& server, CKestrov64Doc& doc);

    CKestrov64Doc& Document() const { return doc_; }

public slots:
    short CreatePollRequest(short node, int address, short length);
    short ReadValue(short id, short index, short& value);
    short WriteValue(short id, short index, short value);
    short ModifyPollRequest(short id, short node, int address, short length);
    short DeletePollRequest(short id);
    short CreatePollRequest2(short node, short function, short address, short length);
    short ReadFloat(short id, short index, double& value);
    short ReadWSFloat(short id, short index, double& value);
    short WriteFloat(short id, short index, double value);
    short WriteWSFloat(short id, short index, double value);
    int SetScanRate(int milliseconds);
    // A value in a display format named by its key ("float_badc", "int64_abcdefgh",
    // "text", ...) or its menu name, as text: the codes of ReadFloat and
    // WriteFloat; an unknown format or a value the format cannot hold is an error.
    short ReadValueAs(short id, short index, const QString& format, QString& value);
    short WriteValueAs(short id, short index, const QString& format, const QString& value);
    // Moves the document to another open connection.
    void SetConnection(const QString& name);
    // Gives the document a window (the program's main window comes up with it).
    void Show();

private:
    CAutomationServer& server_;
    CKestrov64Doc& doc_;
};
