#include "forms/ui/CTextPropDlg.h"

#include "forms/PropertyRules.h"

#include <QPushButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

CTextPropDlg::CTextPropDlg(const TextDlgValues& preset, QWidget* parent)
    : CPropertyDlg(IDD, tr("Simple Text Properties"), parent), values(preset)
{
    auto* layout = new QVBoxLayout;
    text = Edit(kDisplayString, QString::fromLocal8Bit(values.text), PropertyRules::kMaxSimpleText);
    layout->addLayout(Row(tr("Display String"), text));
    layout->addWidget(StyleGroup(&values.style));
    Finish(layout);
}

void CTextPropDlg::accept()
{
    values.text = text->text().toLocal8Bit().left(PropertyRules::kMaxSimpleText);
    CPropertyDlg::accept();
}
