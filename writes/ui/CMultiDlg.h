#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

class QLineEdit;

// What the block dialog edits.
struct MultiDlgValues
{
    int32_t slave = 1;
    int32_t address = 1; // not range-checked; the write uses the low 16 bits
    int32_t count = 1;   // 1..128
};

// The block of a Force Coils or Preset Regs (dialog 106): slave (1006),
// start address (1004) and number of points (1005).
class CMultiDlg : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 106,
        kAddress = 1004,
        kCount = 1005,
        kSlave = 1006,
    };
    static constexpr const char* kCoilsCaption = "15: FORCE MULTIPLE COILS";
    static constexpr const char* kRegistersCaption = "16: PRESET MULTIPLE REGISTERS";

    CMultiDlg(const QString& caption, const MultiDlgValues& preset, QWidget* parent = nullptr);

    // The most points one request of the command carries from a start
    // address, with the reason shown when more are typed. Without one the
    // dialog's own range (1 to 128) is the limit.
    struct CountLimit
    {
        std::function<int(int32_t address)> most;
        QString reason;
    };
    void SetCountLimit(CountLimit limit) { countLimit = std::move(limit); }

    const MultiDlgValues& Values() const { return values; }

    void accept() override;

private:
    MultiDlgValues values;
    CountLimit countLimit;
    QLineEdit* slave = nullptr;
    QLineEdit* address = nullptr;
    QLineEdit* count = nullptr;
};
