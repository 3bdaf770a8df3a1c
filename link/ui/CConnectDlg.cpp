/*
 * Lets the user choose a connection and edit its address, serial and protocol settings. The
 * constructor builds the controls, fills them from the preset values and only then connects the
 * signals. From there combo boxes, check boxes and radio buttons store into values as they change,
 * while the text fields wait for accept, which checks them and commits a copy. The index in the
 * connection list drives which controls are enabled, so the order of that list matters throughout.
 * The poll delay stands apart: it is read and set through a replaceable pair of functions, not
 * kept in values.
 */
#include "link/ui/CConnectDlg.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "link/ui/CCertDlg.h"
#include "link/ui/CProtoDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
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
CConnectDlg::PollDelayAccess LibraryPollDelay()
{
    return {[] { return GetPollDelay(); }, [](int32_t ms) { SetPollDelay(ms); }};
}

// One pair for all dialogs, made on first use and replaced through SetPollDelayAccess.
CConnectDlg::PollDelayAccess& PollDelay()
{
    static CConnectDlg::PollDelayAccess access = LibraryPollDelay();
    return access;
}

// Each number travels as item data, so handlers read currentData() and depend on neither the text
// nor the position: parity "ODD" is entry 0 but carries 1.
QComboBox* Choices(int id, std::initializer_list<std::pair<const char*, uint32_t>> entries)
{
    auto* combo = WithId(new QComboBox, id);
    for (const auto& [text, value] : entries)
        combo->addItem(QString::fromLatin1(text), value);
    return combo;
}

// Index of the entry carrying value, or of the fallback value when none does.
int IndexOf(const QComboBox* combo, uint32_t value, uint32_t fallback)
{
    int index = combo->findData(value);
    if (index < 0)
        index = combo->findData(fallback);
    // Still -1 when the fallback is not in the list either; setCurrentIndex takes that as no
    // selection.
    return index;
}

QLabel* Label(const QString& text, int id = 0)
{
    // Made without a parent; the layout it is added to gives it one. An id of 0 leaves the label
    // without a control id.
    auto* label = new QLabel(text);
    if (id)
        WithId(label, id);
    return label;
}

// Measured with the digit 0 in the widget's font, so field widths follow the font and not a fixed
// pixel count.
int CharWidth(const QWidget* w, int count)
{
    return w->fontMetrics().horizontalAdvance(QLatin1Char('0')) * count;
}
} // namespace

// The order of steps matters. Presets go in before ConnectSignals, because a selection change seen
// by SelectionChanged would replace the preset port with 502 or 802. UpdateEnabling comes last,
// since no signal has run it for the initial selection.
CConnectDlg::CConnectDlg(const ConnectDlgValues& preset, QWidget* parent) : QDialog(parent), values(preset)
{
    setObjectName(ControlName(IDD));
    setWindowTitle(QStringLiteral("Connection Details"));
    BuildControls();

    connectUsing->addItems(values.connections);
    // Brings a stale index into the list: with 35 entries, 40 becomes 34 and -3 becomes 0. An
    // empty list gives -1, no selection.
    if (values.selected >= connectUsing->count())
        values.selected = connectUsing->count() - 1;
    if (values.selected < 0)
        values.selected = connectUsing->count() > 0 ? 0 : -1;
    connectUsing->setCurrentIndex(values.selected);

    // Addresses and aliases are kept in the local 8-bit encoding; accept converts them back the
    // same way.
    addressEdit->setText(QString::fromLocal8Bit(values.address));
    portEdit->setText(QString::number(values.servicePort));
    aliasEdit->setText(QString::fromLocal8Bit(values.alias));
    rawTcp->setChecked(values.rawTcp != 0);
    PresetSerial();
    ConnectSignals();
    UpdateEnabling();
}

// Creates and arranges the controls without presetting values. Most widgets start without a parent
// and get one when their layout is installed on the dialog or a group box, which then deletes
// them. It also fills serialWidgets and delayWidgets, which the enabling code relies on.
void CConnectDlg::BuildControls()
{
    connectUsing = WithId(new QComboBox, kConnectUsing);
    connectUsing->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connectUsing->setMinimumContentsLength(28);

    addressLabel = Label(QStringLiteral("IP Address:"), kAddressLabel);
    addressEdit = WithId(new QLineEdit, kAddress);
    addressEdit->setMinimumWidth(CharWidth(this, 30));
    portLabel = Label(QStringLiteral("Service Port:"));
    portLabel->setObjectName(QStringLiteral("servicePortLabel"));
    portEdit = WithId(new QLineEdit, kServicePort);
    portEdit->setFixedWidth(CharWidth(this, 7) + 10);
    aliasEdit = WithId(new QLineEdit, kAlias);
    ipv4 = WithId(new QRadioButton(QStringLiteral("IPV4")), kIpv4);
    ipv6 = WithId(new QRadioButton(QStringLiteral("IPV6")), kIpv6);
    ipGroup = new QButtonGroup(this);
    // The button ids are the values themselves: the click handler stores 0 or 1 in isIpv6
    // unchanged.
    ipGroup->addButton(ipv4, 0);
    ipGroup->addButton(ipv6, 1);
    security = WithId(new QPushButton(QStringLiteral("Security Credentials")), kSecurity);
    protocol = WithId(new QPushButton(QStringLiteral("Protocol Selections")), kProtocol);
    // Push buttons in a dialog are auto-default, so Enter could open one of these sub-dialogs;
    // with that off, Enter stays with the button box.
    security->setAutoDefault(false);
    protocol->setAutoDefault(false);
    rawTcp = WithId(new QCheckBox(QStringLiteral("Raw TCP (no TelNet)")), kRawTcp);
    rawTcp->setToolTip(QStringLiteral("For a device server in raw TCP mode: the frames go as they are, "
                                      "without Telnet"));

    auto* top = new QGridLayout;
    top->addWidget(Label(QStringLiteral("Connect Using:")), 0, 0);
    top->addWidget(connectUsing, 0, 1, 1, 4);
    top->addWidget(addressLabel, 1, 0);
    top->addWidget(addressEdit, 1, 1);
    top->addWidget(portLabel, 1, 3, Qt::AlignRight);
    top->addWidget(portEdit, 1, 4);
    top->addWidget(Label(QStringLiteral("Alias:")), 2, 0);
    top->addWidget(aliasEdit, 2, 1);
    auto* radios = new QHBoxLayout;
    radios->addWidget(ipv4);
    radios->addWidget(ipv6);
    top->addLayout(radios, 2, 3, 1, 2, Qt::AlignRight);
    top->setColumnStretch(1, 1);
    top->setColumnMinimumWidth(2, 12);

    auto* commands = new QHBoxLayout;
    commands->addWidget(security);
    commands->addWidget(protocol);
    commands->addStretch();
    commands->addWidget(rawTcp);

    // Configuration group.
    baud = WithId(new QComboBox, kBaud);
    for (uint32_t rate : kBaudRates)
        baud->addItem(QString::number(rate), rate);
    wordLength = Choices(kWordLength, {{"7", 7}, {"8", 8}});
    parity = Choices(kParity, {{"ODD", 1}, {"EVEN", 2}, {"NONE", 0}});
    // The data is not the number shown: "1" carries 0 and "2" carries 2.
    stopBits = Choices(kStopBits, {{"1", 0}, {"2", 2}});
    auto* configuration = WithId(new QGroupBox(QStringLiteral("Configuration")), kConfigurationGroup);
    auto* configGrid = new QGridLayout(configuration);
    const std::pair<QLabel*, QComboBox*> configRows[] = {
        {Label(QStringLiteral("Baud Rate:"), kBaudLabel), baud},
        {Label(QStringLiteral("Word Length:"), kWordLengthLabel), wordLength},
        {Label(QStringLiteral("Parity:"), kParityLabel), parity},
        {Label(QStringLiteral("Stop Bits:"), kStopBitsLabel), stopBits},
    };
    int row = 0;
    for (const auto& [label, combo] : configRows) {
        configGrid->addWidget(label, row, 0);
        configGrid->addWidget(combo, row, 1);
        serialWidgets << label << combo;
        ++row;
    }
    // An empty row below the last one takes the spare height, so the four rows stay together at
    // the top.
    configGrid->setRowStretch(row, 1);

    // Hardware flow control group.
    waitDsr = WithId(new QCheckBox(QStringLiteral("Wait for DSR from slave")), kWaitDsr);
    waitCts = WithId(new QCheckBox(QStringLiteral("Wait for CTS from slave")), kWaitCts);
    dtr = Choices(kDtrControl, {{"Disable", 0}, {"Enable", 1}, {"Handshake", 2}});
    rts =
        Choices(kRtsControl, {{"Disable", 0}, {"Enable", 1}, {"Handshake", 2}, {"Toggle", 3}, {"Manual", kManualRts}});
    auto* dtrLabel = Label(QStringLiteral("DTR Control:"), kDtrLabel);
    auto* rtsLabel = Label(QStringLiteral("RTS Control:"), kRtsLabel);
    leadEdit = WithId(new QLineEdit, kLeadDelay);
    tailEdit = WithId(new QLineEdit, kTailDelay);
    auto* leadLabel = Label(QStringLiteral("Delay "), kLeadLabel);
    auto* leadUnit = Label(QStringLiteral("ms after RTS before transmitting first character"), kLeadUnitLabel);
    auto* tailLabel = Label(QStringLiteral("Delay "), kTailLabel);
    auto* tailUnit = Label(QStringLiteral("ms after last character before releasing RTS"), kTailUnitLabel);
    for (QLineEdit* e : {leadEdit, tailEdit})
        e->setFixedWidth(CharWidth(this, 4) + 10);

    auto* flow = WithId(new QGroupBox(QStringLiteral("Hardware Flow Control")), kFlowControlGroup);
    auto* flowLayout = new QVBoxLayout(flow);
    flowLayout->addWidget(waitDsr);
    flowLayout->addWidget(waitCts);
    auto* lines = new QHBoxLayout;
    lines->addWidget(dtrLabel);
    lines->addWidget(dtr);
    lines->addSpacing(16);
    lines->addWidget(rtsLabel);
    lines->addWidget(rts);
    lines->addStretch();
    flowLayout->addLayout(lines);
    for (auto [label, edit, unit] :
         {std::tuple{leadLabel, leadEdit, leadUnit}, std::tuple{tailLabel, tailEdit, tailUnit}}) {
        auto* delay = new QHBoxLayout;
        delay->setSpacing(4);
        delay->addWidget(label);
        delay->addWidget(edit);
        delay->addWidget(unit);
        delay->addStretch();
        flowLayout->addLayout(delay);
    }
    serialWidgets << waitDsr << waitCts << dtrLabel << dtr << rtsLabel << rts;
    delayWidgets << leadLabel << leadEdit << leadUnit << tailLabel << tailEdit << tailUnit;
    // Appends the widgets listed at this moment, so delayWidgets must be complete first. The delay
    // fields are then in both lists: they go off with the other serial controls and can also be
    // switched alone.
    serialWidgets << delayWidgets;

    auto* groups = new QHBoxLayout;
    groups->addWidget(configuration);
    groups->addWidget(flow, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    WithId(buttons->button(QDialogButtonBox::Ok), 1);
    WithId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CConnectDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CConnectDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(commands);
    layout->addSpacing(4);
    layout->addLayout(groups);
    layout->addWidget(buttons);
    // Keeps the window at its size hint: the user cannot resize it, and it refits when the address
    // label changes its text.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CConnectDlg::PresetSerial()
{
    SerialParams& s = values.serial;
    baud->setCurrentIndex(IndexOf(baud, s.baud, 9600));
    // A rate missing from the list is shown as 9600. It is stored here as well, because the
    // handler that would do so is not connected yet.
    s.baud = baud->currentData().toUInt();
    wordLength->setCurrentIndex(IndexOf(wordLength, s.dataBits == 7 ? 7 : 8, 8));
    parity->setCurrentIndex(IndexOf(parity, s.parity == 1 || s.parity == 2 ? s.parity : 0, 0));
    // The list carries 0 and 2 alone, so any non-zero stopBits selects "2".
    stopBits->setCurrentIndex(IndexOf(stopBits, s.stopBits == 0 ? 0 : 2, 2));
    dtr->setCurrentIndex(IndexOf(dtr, s.dtrControl, 0));
    rts->setCurrentIndex(IndexOf(rts, s.rtsControl, 0));
    waitDsr->setChecked(s.waitDsr != 0);
    waitCts->setChecked(s.waitCts != 0);
    leadEdit->setText(QString::number(s.rtsLead));
    tailEdit->setText(QString::number(s.rtsTail));
}

// Must run after the presets. The text fields have no handler here, because a half-typed number is
// no valid value; accept reads them.
void CConnectDlg::ConnectSignals()
{
    connect(connectUsing, &QComboBox::currentIndexChanged, this, &CConnectDlg::SelectionChanged);
    // Each selection stores its value at once, as the library block wants it.
    connect(baud, &QComboBox::currentIndexChanged, this, [this](int) {
        // The data is invalid when no entry is selected; 9600 then stands in, where toUInt would
        // give 0.
        const QVariant rate = baud->currentData();
        values.serial.baud = rate.isValid() ? rate.toUInt() : 9600;
    });
    connect(wordLength, &QComboBox::currentIndexChanged, this,
            [this](int) { values.serial.dataBits = static_cast<uint8_t>(wordLength->currentData().toUInt()); });
    connect(parity, &QComboBox::currentIndexChanged, this,
            [this](int) { values.serial.parity = static_cast<uint8_t>(parity->currentData().toUInt()); });
    connect(stopBits, &QComboBox::currentIndexChanged, this,
            [this](int) { values.serial.stopBits = static_cast<uint8_t>(stopBits->currentData().toUInt()); });
    connect(dtr, &QComboBox::currentIndexChanged, this, [this](int) {
        values.serial.dtrControl = dtr->currentData().toUInt();
        UpdateEnabling();
    });
    connect(rts, &QComboBox::currentIndexChanged, this, [this](int) {
        values.serial.rtsControl = rts->currentData().toUInt();
        // Choosing or leaving "Manual" switches the delay fields, so the enabling is worked out
        // again.
        UpdateEnabling();
    });
    connect(waitDsr, &QCheckBox::toggled, this, [this](bool on) { values.serial.waitDsr = on ? 1 : 0; });
    connect(waitCts, &QCheckBox::toggled, this, [this](bool on) { values.serial.waitCts = on ? 1 : 0; });
    // idClicked comes from user clicks and not from setChecked, so the radio button set in
    // UpdateEnabling stores nothing.
    connect(ipGroup, &QButtonGroup::idClicked, this, [this](int id) { values.isIpv6 = id; });
    connect(rawTcp, &QCheckBox::toggled, this, [this](bool on) { values.rawTcp = on ? 1 : 0; });
    connect(protocol, &QPushButton::clicked, this, &CConnectDlg::OpenProtocolSelections);
    connect(security, &QPushButton::clicked, this, &CConnectDlg::OpenSecurityCredentials);
}

// Puts in the usual port of the two modbus entries, replacing what the user typed. Other entries
// leave the port text alone: going from entry 1 to entry 2 keeps 802.
void CConnectDlg::SelectionChanged(int index)
{
    values.selected = index;
    if (index == 0)
        portEdit->setText(QStringLiteral("502"));
    else if (index == 1)
        portEdit->setText(QStringLiteral("802"));
    UpdateEnabling();
}

// Covers the delay fields too, so a caller that enables the serial controls has to narrow those
// afterwards.
void CConnectDlg::EnableSerial(bool enable)
{
    for (QWidget* w : serialWidgets)
        w->setEnabled(enable);
}

// Works out the state of the controls from the current index, in three cases: a COM port, a modem,
// or a network entry. It can be called at any time and as often as needed, because it sets states
// and does not toggle them.
void CConnectDlg::UpdateEnabling()
{
    const int index = connectUsing->currentIndex();
    if (values.IsComIndex(index)) {
        for (QWidget* w :
             {static_cast<QWidget*>(ipv4), static_cast<QWidget*>(ipv6), static_cast<QWidget*>(portEdit),
              static_cast<QWidget*>(portLabel), static_cast<QWidget*>(addressEdit), static_cast<QWidget*>(addressLabel),
              static_cast<QWidget*>(security), static_cast<QWidget*>(rawTcp)})
            w->setEnabled(false);
        EnableSerial(true);
        // Must follow EnableSerial(true), which has just enabled the delay fields as well; they
        // stay on only with manual RTS control.
        const bool manual = rts->currentData().toUInt() == kManualRts;
        for (QWidget* w : delayWidgets)
            w->setEnabled(manual);
        return;
    }
    addressLabel->setEnabled(true);
    const bool modem = values.IsModemIndex(index);
    // One field serves both as address and as phone number, so the label has to follow the
    // selection.
    addressLabel->setText(modem ? QStringLiteral("Phone Number:") : QStringLiteral("IP Address:"));
    for (QWidget* w : {static_cast<QWidget*>(portEdit), static_cast<QWidget*>(portLabel), static_cast<QWidget*>(ipv4),
                       static_cast<QWidget*>(ipv6)})
        w->setEnabled(!modem);
    // Shows the stored choice; any isIpv6 other than 1 counts as IPv4. A modem entry leaves the
    // radio buttons as they were.
    if (!modem)
        (values.isIpv6 == 1 ? ipv6 : ipv4)->setChecked(true);
    // Certificates go with entry 1, the secure server, and raw TCP with entry 2, the TELNET
    // server. Both tests depend on the order in BuildConnectionList.
    security->setEnabled(index == 1);
    rawTcp->setEnabled(index == 2);
    addressEdit->setEnabled(true);
    EnableSerial(false);
}

// Reads the text fields into a copy that already holds what the handlers stored. A refused field
// returns early: the dialog stays open and values is untouched.
void CConnectDlg::accept()
{
    ConnectDlgValues read = values;
    int32_t lead = 0;
    int32_t tail = 0;
    read.address = addressEdit->text().toLocal8Bit();
    read.selected = connectUsing->currentIndex();
    // An IPv4 address or host name that cannot be reached by name is refused
    // here, like every other field, rather than after the dialog has gone.
    if (addressCheck && (read.selected == 0 || read.selected == 2) && read.isIpv6 != 1) {
        if (const QString problem = addressCheck(read.address, read.timeout); !problem.isEmpty()) {
            DataExchange::Refuse(addressEdit, problem);
            return;
        }
    }
    if (!DataExchange::ReadInt(portEdit, read.servicePort, 1, 65535))
        return;
    read.alias = aliasEdit->text().toLocal8Bit();
    // The range 0 to 255 is what makes the casts to uint8_t below lossless. The tail is not read
    // when the lead is refused, so one field is dealt with at a time.
    if (!DataExchange::ReadInt(leadEdit, lead, 0, 255) || !DataExchange::ReadInt(tailEdit, tail, 0, 255))
        return;
    read.serial.rtsLead = static_cast<uint8_t>(lead);
    read.serial.rtsTail = static_cast<uint8_t>(tail);
    read.selected = connectUsing->currentIndex();
    // The one place where the text fields reach values, after every check has passed and before
    // the dialog reports acceptance.
    values = read;
    QDialog::accept();
}

// Takes a replacement only when both functions are present; half a pair or an empty one puts the
// library's back. The previous pair is returned so that the caller can restore it.
CConnectDlg::PollDelayAccess CConnectDlg::SetPollDelayAccess(PollDelayAccess access)
{
    PollDelayAccess previous = std::move(PollDelay());
    PollDelay() = access.get && access.set ? std::move(access) : LibraryPollDelay();
    return previous;
}

// The order is a contract with the index tests above: entries 0 to 2 are the network kinds, then
// come the line devices, then COM1 to COM32. With two line devices, these are 3 and 4, COM1 is 5
// and COM32 is 36.
QStringList CConnectDlg::BuildConnectionList(const QStringList& lineDeviceNames)
{
    QStringList list = {QStringLiteral("Remote modbusTCP Server"), QStringLiteral("SECURE modbusTCP Server"),
                        QStringLiteral("Remote TELNET Server")};
    list << lineDeviceNames;
    for (int com = 1; com <= 32; ++com)
        list << QStringLiteral("Direct Connection to COM%1").arg(com);
    return list;
}

void CConnectDlg::OpenProtocolSelections()
{
    ProtoDlgValues preset;
    preset.mode = values.mode;
    preset.timeout = values.timeout;
    preset.forceMultiWrite = values.forceMultiWrite;
    // Read afresh at each opening, since it may have changed since the last one.
    preset.pollDelay = static_cast<uint32_t>(PollDelay().get());
    CProtoDlg dialog(preset, this);
    // Cancelling leaves both values and the shared delay as they were.
    if (dialog.exec() != QDialog::Accepted)
        return;
    const ProtoDlgValues& chosen = dialog.Values();
    values.mode = chosen.mode;
    values.timeout = chosen.timeout;
    values.forceMultiWrite = chosen.forceMultiWrite;
    // The delay is the library's, shared by all links: it applies now, whatever
    // becomes of this dialog.
    PollDelay().set(static_cast<int32_t>(chosen.pollDelay));
}

// Edits copies of the two paths in a modal dialog. OK replaces both together, so certificate and
// key stay the pair the user confirmed; anything else keeps the old ones.
void CConnectDlg::OpenSecurityCredentials()
{
    CCertDlg dialog({values.certFile, values.keyFile}, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    values.certFile = dialog.Values().certFile;
    values.keyFile = dialog.Values().keyFile;
}
