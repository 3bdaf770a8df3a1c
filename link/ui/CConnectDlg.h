#pragma once

#include "link/ConnectDlgValues.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Connection Details (dialog 130). Edits a copy of ConnectDlgValues; the
// caller reads Values() after exec() returned Accepted.
class CConnectDlg : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 130,
        kConnectUsing = 1000,
        kAddress = 1001,
        kIpv6 = 1002,
        kIpv4 = 1003,
        kBaud = 1004,
        kWordLength = 1005,
        kParity = 1006,
        kStopBits = 1007,
        kWaitCts = 1008,
        kWaitDsr = 1009,
        kAddressLabel = 1010,
        kConfigurationGroup = 1011,
        kFlowControlGroup = 1012,
        kBaudLabel = 1013,
        kWordLengthLabel = 1014,
        kParityLabel = 1015,
        kStopBitsLabel = 1016,
        kSecurity = 1017,
        kProtocol = 1019,
        kLeadDelay = 1037,
        kLeadLabel = 1038,
        kTailDelay = 1039,
        kLeadUnitLabel = 1040,
        kTailLabel = 1041,
        kTailUnitLabel = 1042,
        kAlias = 1103,
        kRtsControl = 1113,
        kServicePort = 1114,
        kDtrControl = 1125,
        kDtrLabel = 1126,
        kRtsLabel = 1127,
        kRawTcp = 1131, // "Raw TCP (no TelNet)", an option of "Remote TELNET Server"
    };

    static constexpr int kManualRts = 65535;
    static constexpr uint32_t kBaudRates[15] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                                19200, 38400, 56000, 57600, 115200, 128000, 256000};

    // The library-wide delay between polls that Protocol Selections shows and
    // sets; the library by default, replaceable for tests.
    struct PollDelayAccess
    {
        std::function<int32_t()> get;
        std::function<void(int32_t)> set;
    };

    explicit CConnectDlg(const ConnectDlgValues& values, QWidget* parent = nullptr);

    const ConnectDlgValues& Values() const { return values; }

    // Checks the typed address of the entries that resolve it before
    // connecting (modbus/TCP and TelNet over IPv4): a text to refuse it with,
    // empty to accept; timeout is the slave response time-out the dialog
    // holds, which bounds a look-up. The Connect command gives its resolver;
    // unset, every address is taken as typed.
    using AddressCheck = std::function<QString(const QByteArray& address, int32_t timeout)>;
    void SetAddressCheck(AddressCheck check) { addressCheck = std::move(check); }

    void accept() override;

    static PollDelayAccess SetPollDelayAccess(PollDelayAccess access);

    // "Remote modbusTCP Server", "SECURE modbusTCP Server", "Remote TELNET
    // Server", the modem line names, then "Direct Connection to COM1" .. 32.
    static QStringList BuildConnectionList(const QStringList& lineDeviceNames);

    // Opened by the two buttons; public so the main frame's tests can drive them.
    void OpenProtocolSelections();
    void OpenSecurityCredentials();

private:
    void BuildControls();
    void PresetSerial();
    void ConnectSignals();
    void SelectionChanged(int index);
    void UpdateEnabling();
    void EnableSerial(bool enable);

    ConnectDlgValues values;
    AddressCheck addressCheck;

    QComboBox* connectUsing = nullptr;
    QLabel* addressLabel = nullptr;
    QLineEdit* addressEdit = nullptr;
    QLabel* portLabel = nullptr;
    QLineEdit* portEdit = nullptr;
    QLineEdit* aliasEdit = nullptr;
    QRadioButton* ipv4 = nullptr;
    QRadioButton* ipv6 = nullptr;
    QButtonGroup* ipGroup = nullptr;
    QPushButton* security = nullptr;
    QPushButton* protocol = nullptr;
    QCheckBox* rawTcp = nullptr;

    QComboBox* baud = nullptr;
    QComboBox* wordLength = nullptr;
    QComboBox* parity = nullptr;
    QComboBox* stopBits = nullptr;
    QCheckBox* waitDsr = nullptr;
    QCheckBox* waitCts = nullptr;
    QComboBox* dtr = nullptr;
    QComboBox* rts = nullptr;
    QLineEdit* leadEdit = nullptr;
    QLineEdit* tailEdit = nullptr;
    QList<QWidget*> serialWidgets; // every serial control and label
    QList<QWidget*> delayWidgets;  // the two delays and their four labels
};
