/*
 * Runs the modal dialog in which the user picks the connection, scan rate, Modbus range and
 * display format of a document. Edit takes a copy of the document's settings, the constructor
 * fills the controls from that copy, accept reads them back, and ApplyToDocument writes the result
 * and tells the views. The document is touched only after the dialog was accepted, so a cancelled
 * dialog leaves no trace.
 */
#include "scan/ui/CArrayDlg.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "scan/CKestrov64Doc.h"
#include "scan/FormatTable.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// digits only sets the width of the field, with a few pixels for the frame. It does not limit what
// can be typed; the ranges are checked in accept.
QLineEdit* NumberEdit(int id, int value, int digits)
{
    auto* edit = WithId(new QLineEdit(QString::number(value)), id);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * digits + 12);
    return edit;
}
} // namespace

CArrayDlg::CArrayDlg(const ArrayDlgValues& preset, QWidget* parent) : QDialog(parent), values(preset)
{
    setObjectName(ControlName(IDD));
    setWindowTitle(QStringLiteral("Display Definition"));

    connection = WithId(new QComboBox, kConnection);
    connection->setMinimumContentsLength(20);
    connection->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const QByteArray& name : values.connections)
        connection->addItem(QString::fromLocal8Bit(name));
    // A name that is not in the list gives -1 and leaves the box without a selection; unless the
    // user picks one, accept then returns an empty name.
    connection->setCurrentIndex(static_cast<int>(values.connections.indexOf(values.connectionName)));

    // Up to 5 s the rate is shown in milliseconds, above in whole seconds.
    const bool inSeconds = values.scanRate > 5000;
    // accept multiplies seconds by 1000 again, so 10000 is shown as 10 with Seconds checked and
    // comes back as 10000.
    scanRate = NumberEdit(kScanRate, inSeconds ? values.scanRate / 1000 : values.scanRate, 6);
    milliseconds = WithId(new QRadioButton(QStringLiteral("Milliseconds")), kMilliseconds);
    seconds = WithId(new QRadioButton(QStringLiteral("Seconds")), kSeconds);
    auto* unit = new QButtonGroup(this);
    unit->addButton(milliseconds);
    unit->addButton(seconds);
    (inSeconds ? seconds : milliseconds)->setChecked(true);

    slave = NumberEdit(kSlave, values.node, 4);
    pointType = WithId(new QComboBox, kPointType);
    pointType->addItems({QStringLiteral("01 COIL STATUS"), QStringLiteral("02 INPUT STATUS"),
                         QStringLiteral("03 HOLDING REGISTER"), QStringLiteral("04 INPUT REGISTER")});
    // The items stand in the order of the function codes, because accept turns the index back into
    // a code by adding 1. Any other function selects nothing, and accept then leaves it unchanged.
    pointType->setCurrentIndex(values.function >= TQ_FN_READ_COILS && values.function <= TQ_FN_READ_INPUT_REGISTERS
                                   ? values.function - TQ_FN_READ_COILS
                                   : -1);
    address = NumberEdit(kAddress, values.address == 0 ? 65536 : values.address, 6);
    length = NumberEdit(kLength, values.quantity, 6);

    // Every format by the name engineers read it under, in code order.
    format = WithId(new QComboBox, kDisplayFormat);
    // The result of FindFormat is used unchecked, so every code below AllCount must have an entry
    // in the table. The code travels as item data, which is what the lookup below and accept go
    // by.
    for (int code = 0; code < DisplayFormat::AllCount; ++code)
        format->addItem(QString::fromLatin1(FindFormat(code)->name), code);
    format->setCurrentIndex(format->findData(values.displayFormat));
    format->setEnabled(!values.isForm);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Connection:")), 0, 0);
    top->addWidget(connection, 0, 1, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("Scan Rate:")), 1, 0);
    top->addWidget(scanRate, 1, 1);
    top->addWidget(milliseconds, 1, 2);
    top->addWidget(seconds, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("Display Format:")), 2, 0);
    top->addWidget(format, 2, 1, 1, 3);
    top->setColumnStretch(3, 1);

    auto* modbus = new QGroupBox(QStringLiteral("Modbus Data "));
    auto* grid = new QGridLayout(modbus);
    grid->addWidget(new QLabel(QStringLiteral("Slave Address:")), 0, 0);
    grid->addWidget(slave, 0, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Point Type:")), 1, 0);
    grid->addWidget(pointType, 1, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Point Address:")), 2, 0);
    grid->addWidget(address, 2, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Length:")), 3, 0);
    grid->addWidget(length, 3, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);

    // Disabling only stops the user from editing: accept still reads and checks these fields, so a
    // form's own values must pass the ranges as well.
    if (values.isForm)
        for (QWidget* w : {static_cast<QWidget*>(slave), static_cast<QWidget*>(pointType),
                           static_cast<QWidget*>(address), static_cast<QWidget*>(length)})
            w->setEnabled(false);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    WithId(buttons->button(QDialogButtonBox::Ok), 1);
    WithId(buttons->button(QDialogButtonBox::Cancel), 2);
    // Goes to the override in this class, so OK closes the dialog only when every field has
    // passed.
    connect(buttons, &QDialogButtonBox::accepted, this, &CArrayDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CArrayDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(modbus);
    layout->addWidget(buttons);
    // Ties the dialog to the size its contents ask for; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CArrayDlg::accept()
{
    // Works on a copy, so that a field that fails halfway leaves values as they were. Returning
    // without QDialog::accept keeps the dialog open for a correction.
    ArrayDlgValues read = values;
    const int chosen = connection->currentIndex();
    read.connectionName = chosen >= 0 && chosen < values.connections.size() ? values.connections[chosen] : QByteArray();
    int32_t rate = 0;
    // The range applies to the number as typed, before the unit: 5 to 10000 milliseconds, or 5 to
    // 10000 seconds. The largest product, 10000000, still fits an int32_t.
    if (!DataExchange::ReadInt(scanRate, rate, 5, 10000))
        return;
    if (!DataExchange::ReadInt(slave, read.node, 1, 247))
        return;
    if (!DataExchange::ReadInt(address, read.address, 1, 65535))
        return;
    if (!DataExchange::ReadInt(length, read.quantity, 1, 128))
        return;
    if (pointType->currentIndex() >= 0)
        read.function = pointType->currentIndex() + 1;
    read.scanRate = seconds->isChecked() ? rate * 1000 : rate;
    // With no selection, as for a stored code that the list does not know, the old format is kept.
    if (format->currentIndex() >= 0)
        read.displayFormat = format->currentData().toInt();
    values = read;
    QDialog::accept();
}

// Takes a plain copy of the settings, so the dialog needs no access to the document while it is
// open.
ArrayDlgValues CArrayDlg::FromDocument(const CKestrov64Doc& doc, const QList<QByteArray>& connections)
{
    ArrayDlgValues v;
    v.connections = connections;
    v.connectionName = doc.ConnectionName();
    v.scanRate = doc.Poll().ScanRate();
    v.node = doc.Poll().Request().node;
    v.function = doc.Poll().Request().function;
    v.address = doc.Poll().Request().address == 0 ? 65536 : doc.Poll().Request().address;
    v.quantity = doc.Poll().Request().quantity;
    v.isForm = doc.isForm != 0;
    v.displayFormat = doc.Display().Format();
    return v;
}

void CArrayDlg::ApplyToDocument(const ArrayDlgValues& v, CKestrov64Doc& doc)
{
    // A connection chosen by the user is the window's binding from now on.
    if (!v.connectionName.isEmpty())
        doc.Poll().Bind(v.connectionName);
    else
        doc.Poll().SetConnectionName(v.connectionName);
    doc.UpdateTitle();
    CModbusMsg& request = doc.Poll().EditRequest();
    // The casts narrow to the fields of the message. The limits in accept keep the slave (247 at
    // most) and the length (128 at most) within them.
    request.function = static_cast<uint8_t>(v.function);
    request.node = static_cast<uint8_t>(v.node);
    request.address = static_cast<uint16_t>(v.address); // 65536 is held as 0
    request.quantity = static_cast<uint16_t>(v.quantity);
    // The old words belong to the previous range and would otherwise show under the new addresses.
    // They are cleared, and the result marked as not yet polled, before the views hear of the new
    // definition.
    request.result = ResultCode::Uninitialized;
    std::fill_n(request.data.begin(), CModbusMsg::kExchangeWords, uint16_t{0});
    emit doc.updateViews(CKestrov64Doc::HintDefinition);
    doc.Poll().SetScanRate(v.scanRate);
    emit doc.updateViews(CKestrov64Doc::HintScanRate);
    // A form keeps its format, and an unchanged one sends no hint, which spares the views an
    // update.
    if (!doc.isForm && v.displayFormat != doc.Display().Format()) {
        doc.Display().SetFormat(v.displayFormat);
        emit doc.updateViews(CKestrov64Doc::HintDisplay);
    }
}

// Blocks until the dialog is closed. A false return means that the document was not changed; true
// means the settings were applied, even if they equal the old ones.
bool CArrayDlg::Edit(QWidget* parent, CKestrov64Doc& doc, const QList<QByteArray>& connections)
{
    CArrayDlg dialog(FromDocument(doc, connections), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ApplyToDocument(dialog.Values(), doc);
    return true;
}
