#pragma once

#include <QByteArray>
#include <QDialog>

#include <cstdint>
#include <functional>

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// What the User Defined Command dialog edits and shows.
struct UserCmdValues
{
    bool showHex = true;   // values shown and typed in hex
    bool byteEntry = true; // data typed as numbers and framed in binary; else text framed in ASCII
    uint8_t slave = 1;
    uint8_t function = 0;
    QByteArray data;  // bytes (byte entry) or the characters typed (text entry)
    QByteArray reply; // as received
};

// User Defined Command String (dialog 114): one hand-made frame at a time,
// sent through a seam (the scan window's command record in the program, any
// function in a test) and its raw reply shown when the reply notice comes.
class CUserCmd : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 114,
        kSlave = 1004,
        kFunction = 1040,
        kData = 1041,
        kChecksum = 1042,
        kReply = 1043,
        kReplyGroup = 1044,
        kDecimal = 1045,
        kHex = 1046,
        kShowGroup = 1047,
        kSend = 1048,
    };
    static constexpr const char* kSendFailure = "Custom Cmd Write Failure";
    static constexpr const char* kInvalidSlave = "Invalid Slave Address";
    static constexpr const char* kInvalidFunction = "Invalid Function";

    // Sends a framed message; true when the connection's queue took it.
    using Sender = std::function<bool(const QByteArray& frame)>;

    CUserCmd(const UserCmdValues& values, Sender sender, QWidget* parent = nullptr);
    ~CUserCmd() override;

    const UserCmdValues& Values() const { return values; }
    // The frame Send puts on the line: binary (slave, function, data, CRC-16
    // low byte first) or ASCII (":", slave and function in hex, the text as
    // typed, the LRC of its hex pairs, CR LF).
    QByteArray Frame() const;
    // The checksum box: the CRC bytes (low first) in the entry base, or in
    // text entry the LRC the frame carries.
    QString ChecksumText() const;
    // A reply is waiting (mouse held, busy cursor).
    bool Waiting() const { return waiting; }

    // The reply notice: the received bytes (none when nothing came back) and,
    // for an empty reply, what the link said instead (a time-out, a lost
    // connection), which the response box shows so that an empty box is
    // never taken for a reply still to come.
    void TakeReply(const QByteArray& received, const QString& nothingReason = QString());

    void reject() override;

private:
    void ReadSlave();
    void ReadFunction();
    bool ReadField(QLineEdit* edit, uint8_t& member, const char* message);
    bool ReadDataField();
    // Reads every field the user changed since it was shown; false on a refusal.
    bool CommitEdits();
    void Send();
    void ShowContents();
    void EndWait();
    QString BytesText(const QByteArray& bytes) const;

    UserCmdValues values;
    Sender sender;
    bool waiting = false;
    bool replySeen = false;
    // The data text last read did not parse: it stays as typed and nothing is
    // sent until it does (the bytes before the error are no frame the user made).
    bool dataRefused = false;
    QString replyNote; // shown in place of a reply that never came

    QLineEdit* slave = nullptr;
    QLineEdit* function = nullptr;
    QLineEdit* data = nullptr;
    QLineEdit* checksum = nullptr;
    QGroupBox* replyGroup = nullptr;
    QPlainTextEdit* reply = nullptr;
    QGroupBox* showGroup = nullptr;
    QRadioButton* decimal = nullptr;
    QRadioButton* hex = nullptr;
    QPushButton* send = nullptr;
};
