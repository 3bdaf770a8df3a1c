/*
 * Lets the user choose a capture mode and an interval, starting from the caller's values. The mode
 * follows the radio buttons as they are clicked, while the interval is read from the list only
 * when OK is pressed. Ask wraps construction, execution and the copying back of both results.
 */
#include "scan/ui/CSaveFreqDlg.h"

#include "common/ui/ControlId.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

CSaveFreqDlg::CSaveFreqDlg(int32_t presetMode, int64_t presetFrequency, QWidget* parent)
    : QDialog(parent), mode(presetMode), frequency(presetFrequency)
{
    setObjectName(ControlName(IDD));
    setWindowTitle(QStringLiteral("Capture Frequency"));

    auto* options = new QGroupBox(QStringLiteral("Options"));
    auto* column = new QVBoxLayout(options);
    // The position in this array is the mode number stored on a click, so reordering the rows
    // changes what the modes mean.
    const std::pair<int, const char*> radios[3] = {{kEachScan, "Save Each Scan"},
                                                   {kSelectedScans, "Save Selected Scans"},
                                                   {kRunningAverage, "Save Running Average"}};
    for (int m = 0; m < 3; ++m) {
        buttons[m] = WithId(new QRadioButton(QString::fromLatin1(radios[m].second)), radios[m].first);
        column->addWidget(buttons[m]);
        // clicked, unlike toggled, is not emitted by setChecked, so presetting a button below does
        // not call SetMode.
        connect(buttons[m], &QRadioButton::clicked, this, [this, m] { SetMode(m); });
    }

    label = WithId(new QLabel(QStringLiteral("Frequency:")), kFrequencyLabel);
    list = WithId(new QComboBox, kFrequency);
    // Same order as kSeconds, which accept() indexes with the list position: entry 3, "30
    // Minutes", gives 1800.
    list->addItems({QStringLiteral("5 Minutes"), QStringLiteral("10 Minutes"), QStringLiteral("15 Minutes"),
                    QStringLiteral("30 Minutes"), QStringLiteral("60 Minutes")});
    // A preset that is not in kSeconds, such as 700, shows the first entry, and OK then returns
    // 300.
    int selected = 0;
    for (int i = 0; i < 5; ++i)
        if (kSeconds[i] == frequency)
            selected = i;
    list->setCurrentIndex(selected);
    label->setBuddy(list);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(list);
    row->addStretch(1);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(box, &QDialogButtonBox::accepted, this, &CSaveFreqDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CSaveFreqDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(options);
    layout->addLayout(row);
    layout->addWidget(box);
    // Wide enough for a window manager to show the whole caption.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 160);

    // A mode outside the three checks no button; the list follows it as for 0.
    if (mode >= 0 && mode < 3)
        buttons[mode]->setChecked(true);
    const bool interval = mode == 1 || mode == 2;
    label->setEnabled(interval);
    list->setEnabled(interval);
}

void CSaveFreqDlg::SetMode(int32_t value)
{
    mode = value;
    // Saving each scan needs no interval, so the list is greyed out but keeps its selection.
    label->setEnabled(value != 0);
    list->setEnabled(value != 0);
}

void CSaveFreqDlg::accept()
{
    const int i = list->currentIndex();
    // Without a valid selection the interval falls back to five minutes. It is taken from the list
    // in mode 0 as well, where the list is disabled.
    frequency = i >= 0 && i < 5 ? kSeconds[i] : 300;
    QDialog::accept();
}

bool CSaveFreqDlg::Ask(QWidget* parent, int32_t& mode, int64_t& frequency)
{
    CSaveFreqDlg dialog(mode, frequency, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    mode = dialog.Mode();
    frequency = dialog.Frequency();
    return true;
}
