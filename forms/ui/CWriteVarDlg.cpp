#include "forms/ui/CWriteVarDlg.h"

#include "common/ui/DataExchange.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char* const kTitle = "Write Modbus Variable";
// Wide enough for the title bar to show the title whole.
constexpr int kMinimumWidth = 260;

QDialogButtonBox* OkCancel(QDialog* dlg)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return buttons;
}
} // namespace

CWriteValueDlg::CWriteValueDlg(const ItemWrite::Limits& limits, float initial, QWidget* parent)
    : QDialog(parent), limits(limits), value(initial)
{
    setObjectName(QStringLiteral("CWriteValueDlg"));
    setWindowTitle(QString::fromLatin1(kTitle));
    setMinimumWidth(kMinimumWidth);
    auto* prompt = new QLabel(tr("Enter New Value"), this);
    edit = new QLineEdit(ItemWrite::ShortestText(initial), this);
    edit->setObjectName(QStringLiteral("value"));
    prompt->setBuddy(edit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(edit);
    layout->addWidget(OkCancel(this));
    edit->selectAll();
    edit->setFocus();
}

void CWriteValueDlg::accept()
{
    double entered = 0;
    if (!DataExchange::ReadDouble(edit, entered))
        return;
    const QString refusal = ItemWrite::CheckEntry(entered, limits);
    if (!refusal.isEmpty()) {
        DataExchange::Refuse(edit, refusal);
        return;
    }
    value = static_cast<float>(entered);
    QDialog::accept();
}

CWriteListDlg::CWriteListDlg(const std::vector<QByteArray>& texts, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CWriteListDlg"));
    setWindowTitle(QString::fromLatin1(kTitle));
    setMinimumWidth(kMinimumWidth);
    auto* prompt = new QLabel(tr("Select New Value"), this);
    list = new QComboBox(this);
    list->setObjectName(QStringLiteral("values"));
    for (const QByteArray& t : texts)
        list->addItem(QString::fromLocal8Bit(t));
    list->setCurrentIndex(texts.empty() ? -1 : 0);
    prompt->setBuddy(list);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(list);
    QDialogButtonBox* buttons = OkCancel(this);
    // Nothing to choose, nothing to write.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!texts.empty());
    layout->addWidget(buttons);
    list->setFocus();
}

std::optional<float> DialogWriteAsk::AskValue(float low, float high, float initial)
{
    CWriteValueDlg dlg({low, high}, initial, parent);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.Value();
}

std::optional<size_t> DialogWriteAsk::AskChoice(const std::vector<QByteArray>& texts)
{
    if (texts.empty())
        return std::nullopt;
    CWriteListDlg dlg(texts, parent);
    if (dlg.exec() != QDialog::Accepted || dlg.List()->currentIndex() < 0)
        return std::nullopt;
    return static_cast<size_t>(dlg.List()->currentIndex());
}
