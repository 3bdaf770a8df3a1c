/*
 * Asks for a password and returns it as bytes, either through a modal dialog or through an
 * installed prompt that takes its place. Ask looks for the prompt on each call, so SetPrompt works
 * from the next question on.
 */
#include "forms/ui/CPasswordDlg.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
CPasswordDlg::Prompt& InstalledPrompt()
{
    // Starts out empty, which means the dialog is used.
    static CPasswordDlg::Prompt prompt;
    return prompt;
}
} // namespace

CPasswordDlg::CPasswordDlg(const QString& title, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CPasswordDlg"));
    setWindowTitle(title);
    edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("password"));
    edit->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    edit->setFocus();
}

CPasswordDlg::Prompt CPasswordDlg::SetPrompt(Prompt prompt)
{
    Prompt previous = std::move(InstalledPrompt());
    // A moved-from function has an unspecified state, so the slot must be assigned again.
    InstalledPrompt() = std::move(prompt);
    return previous;
}

std::optional<QByteArray> CPasswordDlg::Ask(QWidget* parent, const QString& title)
{
    if (InstalledPrompt())
        return InstalledPrompt()(parent, title);
    CPasswordDlg dlg(title, parent);
    // Cancel gives no value, while OK on an empty edit gives an empty array; Lock treats the two
    // differently.
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    // The stored files are 8-bit; a password is kept in the local encoding.
    return dlg.edit->text().toLocal8Bit();
}
