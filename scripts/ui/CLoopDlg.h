#pragma once

#include "scripts/ScriptRunner.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

// Test Loop Control (dialog 116): the failure log, the loop count and the
// delay between steps of a script run, edited as a plain value.
class CLoopDlg : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 116,
        kLogErrors = 1060,
        kBrowse = 1061,
        kContinuous = 1062,
        kCount = 1063,
        kDelay = 1064,
        kDelayOn = 1066,
        kFileName = 1067,
    };
    static constexpr int kMaxCount = 100;
    static constexpr int kMaxDelay = 5000;

    // Picks the log file to save to, starting from the name given; empty on Cancel.
    using FileChooser = std::function<QString(QWidget* parent, const QString& initial)>;
    // Replaces the save-file dialog of "Browse" (tests); returns the previous chooser.
    static FileChooser SetFileChooser(FileChooser chooser);

    explicit CLoopDlg(const ScriptRunner::LoopSettings& values, QWidget* parent = nullptr);

    const ScriptRunner::LoopSettings& Values() const { return values; }

    void accept() override;

private:
    void Browse();
    void UpdateEnabled();

    ScriptRunner::LoopSettings values;
    QCheckBox* logErrors = nullptr;
    QLineEdit* fileName = nullptr;
    QPushButton* browse = nullptr;
    QCheckBox* continuous = nullptr;
    QLineEdit* count = nullptr;
    QCheckBox* delayOn = nullptr;
    QLineEdit* delay = nullptr;
};
