#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class CKestrov64Doc;
class CKestrov64View;
class CModbusMsg;
class CScptdlg;
class CUserCmd;

// The hand-built frames of one scan view: the User Msg and Run Script
// commands. Both send through the view's command record (kinds 3 and 4) and
// get their replies from the document's notices 110 and 111, which this
// object hands to the dialog that is open.
class CScanScripts : public QObject
{
    Q_OBJECT
public:
    ~CScanScripts() override;
    static CScanScripts* Attach(CKestrov64View* view);
    static CScanScripts* Of(const CKestrov64View* view);

    // Setup > Extended commands.
    void UserMsg();
    void RunScript();

    // Puts frame into the view's command record (kind 3 or 4, for the
    // connection named) and queues it through the document. True when the
    // queue took it; a closed document connection gives 266 and false, and so
    // does a record still queued from an earlier send.
    static bool SendFrame(CKestrov64Doc& doc, CKestrov64View& view, const QByteArray& connection, uint16_t kind,
                          const QByteArray& frame);

    // The record still waits in a connection's queue.
    static bool Pending(const CKestrov64Doc& doc, const CModbusMsg& record);

    // Kept between runs of the script runner.
    int32_t loopCount = 0;
    int32_t stepDelay = 2000;
    QString logFileName;

    // Replaces the open-file dialog of Run Script (tests); returns the previous one.
    using FileChooser = std::function<QString(QWidget* parent)>;
    static FileChooser SetScriptChooser(FileChooser chooser);

    CUserCmd* CommandDialog() const { return commandDialog; }
    CScptdlg* ScriptDialog() const { return scriptDialog; }

private:
    explicit CScanScripts(CKestrov64View* view);
    CKestrov64Doc* Doc() const;
    void OnHint(int hint);
    // The only open connection, else the user's choice (empty after Cancel).
    QByteArray ChooseConnection() const;
    QByteArray Received() const;

    QPointer<CKestrov64View> view;
    CUserCmd* commandDialog = nullptr; // set while the modal dialog lasts
    CScptdlg* scriptDialog = nullptr;  // set while the modal run lasts
};
