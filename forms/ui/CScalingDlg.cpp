#include "forms/ui/CScalingDlg.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "forms/ui/CPropertyDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Ranges the raw values of the user-scaled formats can take.
constexpr int32_t kUnsignedMax = 65535;
constexpr int32_t kSignedMin = -32768;
constexpr int32_t kSignedMax = 32767;
} // namespace

CScalingDlg::CScalingDlg(PropertyRules::Scaling scaling, const ScalingValues& preset, QWidget* parent)
    : QDialog(parent), kind(scaling), values(preset)
{
    const bool raw = kind != PropertyRules::Scaling::ScaledOnly;
    const int idd = !raw ? IDD_SCALED : (kind == PropertyRules::Scaling::RawSigned ? IDD_RAW_SIGNED : IDD_RAW_UNSIGNED);
    setObjectName(ControlName(idd));
    setWindowTitle(tr("Scaling Limits"));
    auto* layout = new QVBoxLayout(this);
    auto makeEdit = [](int id, const QString& text) { return WithId(new QLineEdit(text), id); };
    scaledLow = makeEdit(kScaledLow, CPropertyDlg::FloatText(values.scaledLow));
    scaledHigh = makeEdit(kScaledHigh, CPropertyDlg::FloatText(values.scaledHigh));
    if (raw) {
        rawLow = makeEdit(kRawLow, QString::number(values.rawLow));
        rawHigh = makeEdit(kRawHigh, QString::number(values.rawHigh));
        auto* rawBox = new QGroupBox(tr("Raw Value"));
        auto* rawForm = new QFormLayout(rawBox);
        rawForm->addRow(tr("Low Range"), rawLow);
        rawForm->addRow(tr("High Range"), rawHigh);
        layout->addWidget(rawBox);
        auto* scaledBox = new QGroupBox(tr("Scaled Value"));
        auto* scaledForm = new QFormLayout(scaledBox);
        scaledForm->addRow(tr("Low Range"), scaledLow);
        scaledForm->addRow(tr("High Range"), scaledHigh);
        layout->addWidget(scaledBox);
    } else {
        auto* form = new QFormLayout;
        form->addRow(tr("Low Range:"), scaledLow);
        form->addRow(tr("High Range:"), scaledHigh);
        layout->addLayout(form);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    WithId(buttons->button(QDialogButtonBox::Ok), 1);
    WithId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CScalingDlg::accept()
{
    ScalingValues read = values;
    if (rawLow) {
        const bool isSigned = kind == PropertyRules::Scaling::RawSigned;
        const int32_t min = isSigned ? kSignedMin : 0;
        const int32_t max = isSigned ? kSignedMax : kUnsignedMax;
        if (!DataExchange::ReadInt(rawLow, read.rawLow, min, max) ||
            !DataExchange::ReadInt(rawHigh, read.rawHigh, min, max))
            return;
    }
    if (!CPropertyDlg::ReadFloat(scaledLow, read.scaledLow) || !CPropertyDlg::ReadFloat(scaledHigh, read.scaledHigh))
        return;
    if (!rawLow) {
        read.rawLow = 0;
        read.rawHigh = kUnsignedMax;
    }
    values = read;
    QDialog::accept();
}

bool CScalingDlg::Edit(QWidget* parent, ScalingValues& values)
{
    const PropertyRules::Scaling kind = PropertyRules::ScalingFor(values.format);
    if (kind == PropertyRules::Scaling::None)
        return false;
    CScalingDlg dialog(kind, values, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    values = dialog.Values();
    return true;
}
