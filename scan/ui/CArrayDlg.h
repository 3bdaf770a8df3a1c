#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>

#include <cstdint>

class CKestrov64Doc;
class QComboBox;
class QLineEdit;
class QRadioButton;

// What the Display Definition dialog edits: the document's connection, scan
// rate, poll range and display format, apart from the document itself.
struct ArrayDlgValues
{
    QList<QByteArray> connections; // open connections, in list order
    QByteArray connectionName;     // empty: none chosen
    int32_t scanRate = 1000;       // ms
    int32_t node = 1;
    int32_t function = 1; // 1..4
    int32_t address = 1;  // 1..65536
    int32_t quantity = 100;
    bool isForm = false;       // a form edits only connection and scan rate
    int32_t displayFormat = 2; // a code no format has stays as it is
};

// Display Definition (dialog 134).
class CArrayDlg : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 134,
        kSlave = 1023,
        kPointType = 1024,
        kAddress = 1025,
        kLength = 1026,
        kScanRate = 1027,
        kConnection = 1112,
        kMilliseconds = 1123,
        kSeconds = 1124,
        kDisplayFormat = 1125,
    };

    explicit CArrayDlg(const ArrayDlgValues& values, QWidget* parent = nullptr);

    const ArrayDlgValues& Values() const { return values; }

    void accept() override;

    // The document's definition, and the accepted values stored back into it
    // (title, request reset to "Data Uninitialized", hints 100 and 105).
    static ArrayDlgValues FromDocument(const CKestrov64Doc& doc, const QList<QByteArray>& connections);
    static void ApplyToDocument(const ArrayDlgValues& values, CKestrov64Doc& doc);
    // Runs the dialog on doc; true when OK stored new values (the caller marks
    // the document modified).
    static bool Edit(QWidget* parent, CKestrov64Doc& doc, const QList<QByteArray>& connections);

private:
    ArrayDlgValues values;
    QComboBox* connection = nullptr;
    QLineEdit* scanRate = nullptr;
    QRadioButton* milliseconds = nullptr;
    QRadioButton* seconds = nullptr;
    QLineEdit* slave = nullptr;
    QComboBox* pointType = nullptr;
    QLineEdit* address = nullptr;
    QLineEdit* length = nullptr;
    QComboBox* format = nullptr;
};
