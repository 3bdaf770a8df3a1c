#include "scripts/ui/CUserCmd.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "link/ResultText.h"
#include "scripts/Framing.h"
#include "scripts/ScriptMessage.h"
#include "scripts/ui/UserCmdEntry.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
QLineEdit* Edit(int id, int chars)
{
    auto* edit = WithId(new QLineEdit, id);
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12);
    return edit;
}

// Must give exactly two characters: the text frame is built from these pairs, and ChecksumText()
// cuts the checksum out by position.
QString HexPair(uint8_t v)
{
    return UserCmdEntry::ByteText(v, true);
}
} // namespace

CUserCmd::CUserCmd(const UserCmdValues& preset, Sender send_, QWidget* parent)
    : QDialog(parent), values(preset), sender(std::move(send_))
{
    setObjectName(ControlName(IDD));
    setWindowTitle(QStringLiteral("User Defined Command String"));

    slave = Edit(kSlave, 4);
    function = Edit(kFunction, 4);
    data = Edit(kData, 48);
    data->setMaxLength(UserCmdEntry::kDataChars);
    checksum = Edit(kChecksum, 8);
    checksum->setReadOnly(true);
    // The checksum is derived, so Tab and the mouse pass over it on the way to the fields that can
    // be edited.
    checksum->setFocusPolicy(Qt::NoFocus);

    replyGroup = WithId(new QGroupBox(QStringLiteral("Response Buffer")), kReplyGroup);
    reply = WithId(new QPlainTextEdit, kReply);
    reply->setReadOnly(true);
    reply->setMinimumHeight(reply->fontMetrics().lineSpacing() * 4 + 12);
    (new QVBoxLayout(replyGroup))->addWidget(reply);

    showGroup = WithId(new QGroupBox(QStringLiteral("Show Data in")), kShowGroup);
    decimal = WithId(new QRadioButton(QStringLiteral("Decimal")), kDecimal);
    hex = WithId(new QRadioButton(QStringLiteral("Hex")), kHex);
    auto* base = new QButtonGroup(this);
    base->addButton(decimal);
    base->addButton(hex);
    auto* showLayout = new QVBoxLayout(showGroup);
    showLayout->addWidget(decimal);
    showLayout->addWidget(hex);

    send = WithId(new QPushButton(QStringLiteral("Send")), kSend);
    send->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("IDCANCEL"));

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Slave Address:")), 0, 0);
    fields->addWidget(slave, 0, 1, Qt::AlignLeft);
    fields->addWidget(new QLabel(QStringLiteral("Function:")), 1, 0);
    fields->addWidget(function, 1, 1, Qt::AlignLeft);
    fields->addWidget(new QLabel(QStringLiteral("Send Data:")), 2, 0);
    fields->addWidget(data, 2, 1, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("Checksum:")), 3, 0);
    fields->addWidget(checksum, 3, 1, Qt::AlignLeft);
    fields->setColumnStretch(2, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(send);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(showGroup);

    auto* top = new QHBoxLayout;
    top->addLayout(fields, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(replyGroup, 1);

    // In byte entry the base follows the radios; text entry is always hex.
    if (values.byteEntry) {
        (values.showHex ? hex : decimal)->setChecked(true);
    } else {
        showGroup->setEnabled(false);
        decimal->setEnabled(false);
        hex->setEnabled(false);
    }

    connect(slave, &QLineEdit::editingFinished, this, &CUserCmd::ReadSlave);
    connect(function, &QLineEdit::editingFinished, this, &CUserCmd::ReadFunction);
    // editingFinished also fires when the focus merely leaves the field, so an unmodified field is
    // skipped. After an error the contents are not redrawn here, which leaves the typed text in
    // place for correction.
    connect(data, &QLineEdit::editingFinished, this, [this] {
        if (data->isModified() && ReadDataField())
            ShowContents();
    });
    // Pending edits are read in the old base before it changes: 10 typed under Decimal is stored
    // as ten, not as sixteen. The signal is clicked, not toggled, so setChecked() in code does not
    // come through here.
    connect(decimal, &QRadioButton::clicked, this, [this] {
        if (!CommitEdits())
            return;
        values.showHex = false;
        ShowContents();
    });
    // The mirror case: 10 typed under Hex is stored as sixteen before or after a further click on
    // Hex, and is then redrawn in hex.
    connect(hex, &QRadioButton::clicked, this, [this] {
        if (!CommitEdits())
            return;
        values.showHex = true;
        ShowContents();
    });
    connect(send, &QPushButton::clicked, this, &CUserCmd::Send);
    connect(cancel, &QPushButton::clicked, this, &CUserCmd::reject);
    ShowContents();
    // The first field starts selected, so typing replaces it.
    slave->setFocus();
    slave->selectAll();
}

CUserCmd::~CUserCmd()
{
    // The fields lose the focus while the dialog goes: nothing is read then.
    for (QLineEdit* edit : {slave, function, data})
        disconnect(edit, nullptr, this, nullptr);
    // The override cursor belongs to the whole application and would outlive the dialog if it were
    // destroyed during a wait.
    EndWait();
}

void CUserCmd::ReadSlave()
{
    if (slave->isModified() && ReadField(slave, values.slave, kInvalidSlave))
        ShowContents();
}

void CUserCmd::ReadFunction()
{
    if (function->isModified() && ReadField(function, values.function, kInvalidFunction))
        ShowContents();
}

// Parses one byte field into member. On bad input the member keeps its old value, the user gets
// the message, the old value reappears in the field and the focus returns there; the result tells
// the caller whether to go on.
bool CUserCmd::ReadField(QLineEdit* edit, uint8_t& member, const char* message)
{
    // Cleared before any message appears: the message box takes the focus, which can fire
    // editingFinished again, and a flag still set would lead to a second message for the same
    // input.
    edit->setModified(false);
    // The base choice counts in byte entry alone; in text entry the digits are hex whatever
    // showHex says. ShowContents() uses the same rule, so a value is read in the base in which it
    // was shown.
    const bool hexDigits = !values.byteEntry || values.showHex;
    const std::optional<uint8_t> v = UserCmdEntry::ReadByteField(edit->text(), hexDigits);
    if (v)
        member = *v;
    else
        DataExchange::ShowMessage(this, QString::fromLatin1(message));
    // The field shows the member's value again in both cases.
    ShowContents();
    if (!v)
        edit->setFocus();
    return v.has_value();
}

bool CUserCmd::ReadDataField()
{
    data->setModified(false);
    const UserCmdEntry::DataResult r = UserCmdEntry::ReadData(data->text(), values.byteEntry, values.showHex);
    values.data = r.data;
    dataRefused = !r.error.isEmpty();
    if (!dataRefused)
        return true;
    checksum->clear();
    DataExchange::ShowMessage(this, r.error, DataExchange::Icon::Critical,
                              QString::fromLatin1(UserCmdEntry::kDataErrorCaption));
    data->setFocus();
    return false;
}

bool CUserCmd::CommitEdits()
{
    if (slave->isModified() && !ReadField(slave, values.slave, kInvalidSlave))
        return false;
    if (function->isModified() && !ReadField(function, values.function, kInvalidFunction))
        return false;
    return !(data->isModified() || dataRefused) || ReadDataField();
}

QByteArray CUserCmd::Frame() const
{
    QByteArray frame;
    if (values.byteEntry) {
        QByteArray bytes;
        bytes.append(static_cast<char>(values.slave));
        bytes.append(static_cast<char>(values.function));
        bytes.append(values.data);
        // The CRC covers the slave, the function and the data, and is taken before its own two
        // bytes are added.
        const uint16_t crc =
            Framing::Crc16(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
        frame = bytes;
        // Low byte first: a CRC of 0x1234 goes out as 0x34, then 0x12. ChecksumText() reads the
        // two bytes back in this order.
        frame.append(static_cast<char>(crc & 0xFF));
        frame.append(static_cast<char>(crc >> 8));
        return frame;
    }
    QByteArray text = (HexPair(values.slave) + HexPair(values.function)).toLatin1();
    text.append(values.data);
    // The LRC is computed from the characters between the leading ':' and the checksum; the ':'
    // and the closing CR LF take no part.
    const uint8_t lrc =
        Framing::Lrc(reinterpret_cast<const uint8_t*>(text.constData()), static_cast<std::size_t>(text.size()));
    frame = ':' + text + HexPair(lrc).toLatin1() + "\r\n";
    return frame;
}

QString CUserCmd::ChecksumText() const
{
    // The checksum is cut out of a complete frame instead of being computed apart, so the field
    // shows what Send() would transmit. In text entry it is the pair before CR LF: without data
    // the frame has 9 characters, and mid(5, 2) takes the pair at positions 5 and 6.
    const QByteArray frame = Frame();
    if (!values.byteEntry)
        return QString::fromLatin1(frame.mid(frame.size() - 4, 2));
    // A byte frame has at least four bytes, the slave, the function and the CRC, so both positions
    // exist even without data.
    const auto low = static_cast<uint8_t>(frame.at(frame.size() - 2));
    const auto high = static_cast<uint8_t>(frame.at(frame.size() - 1));
    return UserCmdEntry::ByteText(low, values.showHex) + QLatin1Char(',') +
           UserCmdEntry::ByteText(high, values.showHex);
}

// In text entry the bytes are already readable characters and are shown as they are; in byte entry
// they become a list of numbers in the chosen base.
QString CUserCmd::BytesText(const QByteArray& bytes) const
{
    if (!values.byteEntry)
        return QString::fromLatin1(bytes);
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.constData());
    const int count = static_cast<int>(bytes.size());
    return QString::fromLatin1(values.showHex ? ScriptMessage::HexList(raw, count)
                                              : ScriptMessage::DecimalList(raw, count));
}

void CUserCmd::ShowContents()
{
    const bool hexDigits = !values.byteEntry || values.showHex;
    slave->setText(UserCmdEntry::ByteText(values.slave, hexDigits));
    function->setText(UserCmdEntry::ByteText(values.function, hexDigits));
    if (dataRefused) {
        checksum->clear(); // no frame to show a checksum of
    } else {
        data->setText(BytesText(values.data));
        checksum->setText(ChecksumText());
    }
    reply->setPlainText(values.reply.isEmpty() ? replyNote : BytesText(values.reply));
    const bool haveReply = !values.reply.isEmpty() || !replyNote.isEmpty();
    replyGroup->setEnabled(haveReply);
    reply->setEnabled(haveReply);
}

void CUserCmd::Send()
{
    if (waiting || !CommitEdits())
        return;
    values.reply.clear();
    replyNote.clear();
    replySeen = false;
    const bool accepted = sender && sender(Frame());
    // A reply that came back while the send was still on the stack needs no wait.
    if (accepted && !replySeen) {
        waiting = true;
        send->setEnabled(false);
        grabMouse();
        QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    } else {
        DataExchange::ShowMessage(this, QString::fromLatin1(kSendFailure));
    }
    ShowContents();
    // Enter sends again; the fields keep their values for the next frame.
    if (!waiting)
        send->setFocus();
}

void CUserCmd::TakeReply(const QByteArray& received, const QString& nothingReason)
{
    values.reply = received.left(UserCmdEntry::kMaxReply);
    replyNote = values.reply.isEmpty() ? (nothingReason.isEmpty() ? ResultText(ResultCode::Timeout) : nothingReason)
                                       : QString();
    replySeen = true;
    EndWait();
    ShowContents();
    if (isVisible())
        send->setFocus();
}

// Safe to call at any time, since the flag makes a repeat do nothing. That matters for the cursor:
// override cursors form a stack, and one restore too many would remove a cursor set by someone
// else.
void CUserCmd::EndWait()
{
    if (!waiting)
        return;
    waiting = false;
    if (send)
        send->setEnabled(true);
    QApplication::restoreOverrideCursor();
    // Releases the mouse just when this dialog still holds it, as another widget may have taken
    // the grab in the meantime.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

void CUserCmd::reject()
{
    // Cancel and Escape can arrive in the middle of a wait, so the mouse and cursor are given back
    // before the dialog closes.
    EndWait();
    QDialog::reject();
}
