#pragma once

#include <QDialog>

#include <cstdint>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QRadioButton;

// What "Protocol Selections" edits.
struct ProtoDlgValues
{
    int32_t mode = 1;       // 0 ASCII, 1 RTU, 2 Daniel ASCII, 3 Daniel RTU
    int32_t timeout = 2000; // slave response timeout, 10 .. 300000 ms
    uint32_t pollDelay = 0; // library-wide pause between polls, ms
    int32_t forceMultiWrite = 0;
};

// Modbus Protocol Selections (dialog 133): protocol mode, slave response
// timeout, delay between polls and the force-15/16 flag.
class CProtoDlg : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 133,
        kStdAscii = 1020,
        kStdRtu = 1021,
        kTimeout = 1022,
        kPollDelay = 1023,
        kDanAscii = 1035,
        kDanRtu = 1036,
        kForce = 1102,
    };

    explicit CProtoDlg(const ProtoDlgValues& values, QWidget* parent = nullptr);

    // The values as accepted; equal to the preset until OK succeeds.
    const ProtoDlgValues& Values() const { return values; }

    void accept() override;

private:
    ProtoDlgValues values;
    QButtonGroup* modes = nullptr;
    QLineEdit* timeoutEdit = nullptr;
    QLineEdit* delayEdit = nullptr;
    QCheckBox* forceCheck = nullptr;
};
