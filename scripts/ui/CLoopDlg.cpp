/*
 * Lets the user edit one copy of the loop settings and hands it back as a value. The constructor
 * copies the preset into the member values and fills the widgets from it; after that the widgets
 * hold the working state and values stays as it was until accept() has validated the input.
 * UpdateEnabled() ties the three check boxes to the fields they govern, and accept() relies on
 * that enabled state to decide which numbers to check. A caller reads Values() after exec() has
 * returned Accepted.
 */
#include "scripts/ui/CLoopDlg.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The static sits inside a function so that it is built on first use, whatever the order in which
// other files' statics are initialised. One chooser serves all instances of the dialog.
CLoopDlg::FileChooser& Chooser()
{
    static CLoopDlg::FileChooser chooser;
    return chooser;
}

QLineEdit* NumberEdit(int id, int value)
{
    auto* edit = WithId(new QLineEdit(QString::number(value)), id);
    // Six zeros plus 12 pixels of margin, which leaves room for the largest limits, 100 and 5000.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 6 + 12);
    return edit;
}
} // namespace

// std::exchange stores the new chooser and returns the former one, so a caller can put it back
// afterwards. Passing an empty function brings back the QFileDialog branch in Browse().
CLoopDlg::FileChooser CLoopDlg::SetFileChooser(FileChooser chooser)
{
    return std::exchange(Chooser(), std::move(chooser));
}

CLoopDlg::CLoopDlg(const ScriptRunner::LoopSettings& preset, QWidget* parent) : QDialog(parent), values(preset)
{
    setObjectName(ControlName(IDD));
    setWindowTitle(QStringLiteral("Test Loop Control"));

    logErrors = WithId(new QCheckBox(QStringLiteral("Log Errors to File?")), kLogErrors);
    logErrors->setChecked(values.logErrors);
    fileName = WithId(new QLineEdit(values.logFile), kFileName);
    fileName->setMinimumWidth(fileName->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 36);
    browse = WithId(new QPushButton(QStringLiteral("Browse")), kBrowse);
    auto* logGroup = new QGroupBox(QStringLiteral("Log File"));
    auto* logLayout = new QGridLayout(logGroup);
    logLayout->addWidget(logErrors, 0, 0, 1, 2);
    logLayout->addWidget(fileName, 1, 0);
    logLayout->addWidget(browse, 1, 1);

    continuous = WithId(new QCheckBox(QStringLiteral("Loop Continuously?")), kContinuous);
    continuous->setChecked(values.continuous);
    count = NumberEdit(kCount, values.count);
    auto* loopGroup = new QGroupBox(QStringLiteral("Loop Control"));
    auto* loopLayout = new QGridLayout(loopGroup);
    loopLayout->addWidget(continuous, 0, 0, 1, 2);
    loopLayout->addWidget(new QLabel(QStringLiteral("Count")), 1, 0);
    loopLayout->addWidget(count, 1, 1, Qt::AlignLeft);
    loopLayout->setColumnStretch(1, 1);

    delayOn = WithId(new QCheckBox(QStringLiteral("Delay between Steps?")), kDelayOn);
    delayOn->setChecked(values.delayOn);
    delay = NumberEdit(kDelay, values.delay);
    auto* delayGroup = new QGroupBox(QStringLiteral("Time Delay"));
    auto* delayLayout = new QGridLayout(delayGroup);
    delayLayout->addWidget(delayOn, 0, 0, 1, 2);
    delayLayout->addWidget(new QLabel(QStringLiteral("Milliseconds")), 1, 0);
    delayLayout->addWidget(delay, 1, 1, Qt::AlignLeft);
    delayLayout->setColumnStretch(1, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* lower = new QHBoxLayout;
    lower->addWidget(loopGroup);
    lower->addWidget(delayGroup);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(logGroup);
    layout->addLayout(lower);
    layout->addWidget(buttons);

    connect(logErrors, &QCheckBox::toggled, this, &CLoopDlg::UpdateEnabled);
    connect(continuous, &QCheckBox::toggled, this, &CLoopDlg::UpdateEnabled);
    connect(delayOn, &QCheckBox::toggled, this, &CLoopDlg::UpdateEnabled);
    connect(browse, &QPushButton::clicked, this, &CLoopDlg::Browse);
    connect(buttons, &QDialogButtonBox::accepted, this, &CLoopDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CLoopDlg::reject);
    // The boxes were checked before their toggled signals were connected, so nothing has set the
    // enabled states yet; this call brings them in line with the preset.
    UpdateEnabled();
}

// Continuous works the other way round from the other two boxes: checking it disables its field,
// since an endless loop needs no count.
void CLoopDlg::UpdateEnabled()
{
    fileName->setEnabled(logErrors->isChecked());
    browse->setEnabled(logErrors->isChecked());
    count->setEnabled(!continuous->isChecked());
    delay->setEnabled(delayOn->isChecked());
}

void CLoopDlg::Browse()
{
    const QString initial = fileName->text();
    QString chosen;
    if (Chooser())
        chosen = Chooser()(this, initial);
    else
        chosen = QFileDialog::getSaveFileName(this, QString(), initial,
                                              QStringLiteral("Text Files (*.txt);;All Files (*.*)"));
    // An empty result means Cancel, and the name already in the field then survives.
    if (!chosen.isEmpty())
        fileName->setText(chosen);
}

void CLoopDlg::accept()
{
    // Only the fields that take part are read: a disabled count or delay
    // keeps whatever it shows.
    int32_t c = values.count;
    // Both numbers are read into locals that start from the old values, so a disabled field writes
    // its old number back, and a failed check on the delay cannot leave a new count behind in
    // values.
    int32_t d = values.delay;
    if (count->isEnabled() && !DataExchange::ReadInt(count, c, 0, kMaxCount))
        return;
    if (delay->isEnabled() && !DataExchange::ReadInt(delay, d, 0, kMaxDelay))
        return;
    // From here on nothing can fail, so values changes as a whole or not at all.
    values.logErrors = logErrors->isChecked();
    values.logFile = fileName->text();
    values.continuous = continuous->isChecked();
    values.count = c;
    values.delayOn = delayOn->isChecked();
    values.delay = d;
    QDialog::accept();
}
