#include "forms/ui/CRegisterPropDlg.h"

#include "common/ui/DataExchange.h"
#include "forms/PropertyStore.h"

#include <QPushButton>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
constexpr int32_t kHexadecimal = 1; // shows no decimals
}

CRegisterPropDlg::CRegisterPropDlg(const RegisterDlgValues& preset, QWidget* parent)
    : CPropertyDlg(IDD, tr("Register Variable Properties"), parent), values(preset)
{
    using namespace PropertyStore;
    auto* layout = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    top->addWidget(PointGroup(&values.point, RegisterKinds()));
    auto* right = new QVBoxLayout;
    decimals = Edit(kDecimals, QString::number(values.decimals));
    right->addWidget(
        FormatGroup(&values.scaling, true, [this] { decimals->setEnabled(values.scaling.format != kHexadecimal); }));
    decimals->setEnabled(values.scaling.format != kHexadecimal);
    right->addLayout(Row(tr("No. Decimal Places:"), decimals));
    right->addStretch();
    top->addLayout(right);
    layout->addLayout(top);
    layout->addWidget(StyleGroup(&values.style));
    Finish(layout);
}

void CRegisterPropDlg::accept()
{
    RegisterDlgValues read = values;
    if (!ReadPoint(read.point) || !DataExchange::ReadInt(decimals, read.decimals))
        return;
    values = read;
    CPropertyDlg::accept();
}
