/*
 * Lets the user type or browse for a path; the dialog itself does not check or store it, so the
 * caller reads Path() after an accepted exec().
 */
#include "shell/ui/CAutoStartPath.h"

#include "common/ui/ControlId.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CAutoStartPath::CAutoStartPath(const QString& path, Browser browse, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("AutoStart Enable"));
    auto* prompt = new QLabel(QStringLiteral("Enter path name of configuration file to load on Start-up:"), this);
    edit = WithId(new QLineEdit(path, this), kPath);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 50);
    auto* browseButton = WithId(new QPushButton(QStringLiteral("&Browse"), this), kBrowse);
    // The handler keeps its own copy of browse, because the constructor's parameter is gone by the
    // time the button is clicked. A missing function and a cancelled choice both give an empty
    // string, which leaves the typed text alone.
    connect(browseButton, &QPushButton::clicked, this, [this, browse] {
        const QString chosen = browse ? browse(this) : QString();
        if (!chosen.isEmpty())
            edit->setText(chosen);
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(browseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

QString CAutoStartPath::Path() const
{
    return edit->text();
}
