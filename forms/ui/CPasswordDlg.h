#pragma once

#include <QByteArray>
#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;

// The password dialog of a form's Lock and UnLock (resource 162): one edit
// whose characters are hidden, OK and Cancel, under a title the caller gives.
class CPasswordDlg : public QDialog
{
    Q_OBJECT

public:
    CPasswordDlg(const QString& title, QWidget* parent = nullptr);

    QLineEdit* Edit() const { return edit; }

    // The entry, or none when cancelled. Tests replace the dialog by a
    // prompt of their own (empty: back to the dialog); returns the previous.
    using Prompt = std::function<std::optional<QByteArray>(QWidget* parent, const QString& title)>;
    static Prompt SetPrompt(Prompt prompt);
    static std::optional<QByteArray> Ask(QWidget* parent, const QString& title);

private:
    QLineEdit* edit;
};
