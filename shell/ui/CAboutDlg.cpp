/*
 * Builds the modal-style box that shows the logo beside the version text, with an OK button that
 * accepts and so closes it.
 */
#include "shell/ui/CAboutDlg.h"

#include "common/ui/ControlId.h"
#include "shell/ui/ToolbarIcons.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Both texts are decoded with fromLatin1, so they must stay within that character set to be shown
// correctly.
const char* const CAboutDlg::kCaption = "Kestrov...MODBUS DATA SCANNER";
const char* const CAboutDlg::kVersion = "Kestrov64 - (Version 8.A00-00)";

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(kCaption));
    auto* logo = WithId(new QLabel(this), kLogo);
    logo->setPixmap(ToolbarIcons::Logo());
    logo->setFixedSize(120, 50);
    auto* version = new QLabel(QString::fromLatin1(kVersion), this);
    version->setObjectName(QStringLiteral("version"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(logo, 0, Qt::AlignTop | Qt::AlignLeft);
    row->addSpacing(12);
    row->addWidget(version, 1, Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
