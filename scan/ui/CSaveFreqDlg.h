#pragma once

#include <QDialog>

#include <cstdint>

class QComboBox;
class QLabel;
class QRadioButton;

// How often a text capture records (dialog 168): every reply, or one record
// per interval holding the latest values or the running average.
class CSaveFreqDlg : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 168,
        kEachScan = 1015,
        kSelectedScans = 1016,
        kRunningAverage = 1119,
        kFrequencyLabel = 1010,
        kFrequency = 1112,
    };
    // The list's entries, in seconds.
    static constexpr int64_t kSeconds[5] = {300, 600, 900, 1800, 3600};

    CSaveFreqDlg(int32_t mode, int64_t frequency, QWidget* parent = nullptr);

    int32_t Mode() const { return mode; }
    int64_t Frequency() const { return frequency; }

    void accept() override;

    // Runs the dialog; on OK stores both values and returns true, on Cancel
    // leaves them.
    static bool Ask(QWidget* parent, int32_t& mode, int64_t& frequency);

private:
    void SetMode(int32_t value);

    int32_t mode = 0;
    int64_t frequency = 300;
    QRadioButton* buttons[3] = {};
    QLabel* label = nullptr;
    QComboBox* list = nullptr;
};
