#pragma once

#include "scripts/DeviceScan.h"

#include <QDialog>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <vector>

class CAppCore;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

// Connection > "Device Scan...": finds the slaves on an open connection and
// what they answer, and for one of them which ranges of each table answer.
// The scan goes through the connection's queue beside the open windows.
class CDeviceScanDlg : public QDialog
{
    Q_OBJECT

public:
    // Opens a scan window on a slave found (a double-click on its row).
    using WindowOpener = std::function<void(const QByteArray& connection, int slave, const DeviceScan::Probe& probe)>;
    // The file the table is saved to ("Save CSV..."); empty: cancelled.
    using FileChooser = std::function<QString(QWidget* parent)>;
    static FileChooser SetFileChooser(FileChooser chooser);

    // preselect: the connection of the active window, if it is open.
    CDeviceScanDlg(CAppCore& core, const QByteArray& preselect, QWidget* parent = nullptr);
    ~CDeviceScanDlg() override;

    void SetWindowOpener(WindowOpener opener) { opener_ = std::move(opener); }

    // The buttons' work, for the keyboard and for tests.
    bool StartScan();
    void StopScan();
    bool FindRanges();
    void OpenWindow();
    QString CopyTable() const;
    bool SaveTable();

    bool Running() const { return scan_ && scan_->Running(); }
    const std::vector<DeviceScan::Result>& Results() const { return results_; }
    QString RangesText() const;
    QString ProgressText() const;
    QTableWidget* Table() const { return table; }

protected:
    void reject() override;

private:
    void Enable();
    QByteArray Connection() const;
    bool ReadProbe(DeviceScan::Probe* probe);
    void Added(const DeviceScan::Result& result);
    void Ended(const QString& reason);

    CAppCore& core_;
    WindowOpener opener_;
    std::unique_ptr<DeviceScan> scan_;
    std::vector<DeviceScan::Result> results_;
    std::vector<DeviceScan::Range> ranges_;
    DeviceScan::Probe probe_;
    QByteArray scanned_;
    QElapsedTimer clock_;
    bool ranging_ = false;

    QComboBox* connection = nullptr;
    QLineEdit* slaves = nullptr;
    QComboBox* probe = nullptr;
    QLineEdit* point = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* status = nullptr;
    QTableWidget* table = nullptr;
    QPlainTextEdit* rangesView = nullptr;
    QPushButton* start = nullptr;
    QPushButton* stop = nullptr;
    QPushButton* rangesButton = nullptr;
    QPushButton* openButton = nullptr;
    QPushButton* copyButton = nullptr;
    QPushButton* saveButton = nullptr;
};
