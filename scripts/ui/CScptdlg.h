#pragma once

#include "scripts/ScriptRunner.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ScriptReader;

// Test Script (dialog 115): shows the script runner's entry, frames, status
// and counters, and drives it with "Next", "Loop"/"Stop" and "End". The
// runner (scripts/ScriptRunner) holds every rule; this dialog only shows its
// display and forwards the buttons and the reply notices.
class CScptdlg : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 115,
        kAddress = 1004,
        kNode = 1030,
        kDescription = 1037,
        kFunction = 1040,
        kQuantity = 1051,
        kData = 1052,
        kOutput = 1053,
        kExpectedString = 1054,
        kInput = 1055,
        kNext = 1056,
        kLoop = 1057,
        kControl = 1058,
        kStatus = 1059,
        kExpected = 1060,
        kAddressLabel = 1069,
        kPassed = 1113,
        kFailed = 1114,
    };

    // reader: the script, opened, in the framing of the connection used.
    // send: queues a frame as a script step (0, or the result code when the
    // request was not taken).
    CScptdlg(ScriptReader& reader, const ScriptRunner::Options& options, ScriptRunner::SendFrame send,
             QWidget* parent = nullptr);
    ~CScptdlg() override;

    ScriptRunner& Runner() { return *runner; }

    // The reply notice of a step: its result code and the bytes received.
    void TakeReply(int32_t result, const uint8_t* bytes, int count);

    void accept() override; // "End"
    void reject() override; // Escape or the window's close box: as "End"

private:
    void Loop();
    void ShowDisplay();

    std::unique_ptr<ScriptRunner> runner;

    QLineEdit* description = nullptr;
    QLineEdit* node = nullptr;
    QLineEdit* function = nullptr;
    QLabel* addressLabel = nullptr;
    QLineEdit* address = nullptr;
    QLineEdit* quantity = nullptr;
    QLineEdit* control = nullptr;
    QLineEdit* data = nullptr;
    QLineEdit* expected = nullptr;
    QPlainTextEdit* output = nullptr;
    QPlainTextEdit* expectedString = nullptr;
    QPlainTextEdit* input = nullptr;
    QPlainTextEdit* status = nullptr;
    QPushButton* next = nullptr;
    QPushButton* loop = nullptr;
    QLabel* passed = nullptr;
    QLabel* failed = nullptr;
};
