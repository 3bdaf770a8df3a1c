/*
 * Shows the state of a ScriptRunner and passes the user's actions to it. The runner emits changed,
 * ShowDisplay() copies its whole Display into the widgets, and the Begin and Loop buttons and
 * TakeReply() feed events back in; the dialog keeps no script state of its own. The constructor
 * connects the signals before it opens the runner, and both ways of closing the dialog close the
 * runner before the base class ends exec(). The runner is owned here and stays readable until the
 * dialog is destroyed.
 */
#include "scripts/ui/CScptdlg.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "scripts/ScriptReader.h"
#include "scripts/ui/CLoopDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A field for display: read-only, and at least as wide as the given number of zeros plus 12 pixels
// for the frame and margins.
QLineEdit* Shown(int id, int chars)
{
    auto* edit = WithId(new QLineEdit, id);
    edit->setReadOnly(true);
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12);
    return edit;
}

QPlainTextEdit* ShownText(int id, int lines)
{
    auto* edit = WithId(new QPlainTextEdit, id);
    edit->setReadOnly(true);
    // A frame fits its lines; a longer one scrolls.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 2 * edit->frameWidth() + 8);
    // The height was fixed above, so the box may grow sideways with the window while its number of
    // visible lines stays the same.
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return edit;
}

// ShowDisplay() runs on every change, and setText() drops the selection and moves the cursor even
// when the text is the same. Skipping equal text lets the user select and copy from a field during
// a run.
void SetText(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// As for the line edits: setPlainText() would send the cursor back to the start, which disturbs
// someone who has scrolled or selected text in a box that has not changed.
void SetText(QPlainTextEdit* edit, const QString& text)
{
    if (edit->toPlainText() != text)
        edit->setPlainText(text);
}
} // namespace

CScptdlg::CScptdlg(ScriptReader& reader, const ScriptRunner::Options& options, ScriptRunner::SendFrame send,
                   QWidget* parent)
    : QDialog(parent), runner(std::make_unique<ScriptRunner>(reader, std::move(send)))
{
    setObjectName(ControlName(IDD));
    setWindowTitle(QStringLiteral("Test Script"));

    description = Shown(kDescription, 40);
    node = Shown(kNode, 4);
    function = Shown(kFunction, 4);
    addressLabel = WithId(new QLabel(QStringLiteral("Address")), kAddressLabel);
    address = Shown(kAddress, 7);
    quantity = Shown(kQuantity, 5);
    control = Shown(kControl, 5);
    data = Shown(kData, 40);
    expected = Shown(kExpected, 40);
    output = ShownText(kOutput, 2);
    expectedString = ShownText(kExpectedString, 2);
    input = ShownText(kInput, 2);
    status = ShownText(kStatus, 5);
    next = WithId(new QPushButton(QStringLiteral("Begin")), kNext);
    loop = WithId(new QPushButton(QStringLiteral("Loop")), kLoop);
    auto* end = new QPushButton(QStringLiteral("End"));
    end->setObjectName(QStringLiteral("IDOK"));
    // Enter presses this button, so a script can be stepped through from the keyboard.
    next->setDefault(true);
    passed = WithId(new QLabel, kPassed);
    failed = WithId(new QLabel, kFailed);

    auto* from = new QGroupBox(QStringLiteral("From Script"));
    auto* grid = new QGridLayout(from);
    grid->addWidget(description, 0, 0, 1, 5);
    // Puts a caption in row 1 and its field below it in row 2 of the same column; row 0 holds the
    // description across all five columns.
    const auto column = [&](int col, QWidget* label, QWidget* edit) {
        grid->addWidget(label, 1, col, Qt::AlignLeft | Qt::AlignBottom);
        grid->addWidget(edit, 2, col);
    };
    column(0, new QLabel(QStringLiteral("Node")), node);
    column(1, new QLabel(QStringLiteral("Func")), function);
    column(2, addressLabel, address);
    column(3, new QLabel(QStringLiteral("Quantity")), quantity);
    column(4, new QLabel(QStringLiteral("Control Code")), control);
    grid->addWidget(new QLabel(QStringLiteral("Data:")), 3, 0);
    grid->addWidget(data, 3, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Expected:")), 4, 0);
    grid->addWidget(expected, 4, 1, 1, 4);

    auto* frames = new QGridLayout;
    frames->addWidget(new QLabel(QStringLiteral("Output String")), 0, 0, Qt::AlignTop);
    frames->addWidget(output, 0, 1);
    frames->addWidget(new QLabel(QStringLiteral("Expected String")), 1, 0, Qt::AlignTop);
    frames->addWidget(expectedString, 1, 1);
    frames->addWidget(new QLabel(QStringLiteral("Input String")), 2, 0, Qt::AlignTop);
    frames->addWidget(input, 2, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(next);
    buttons->addWidget(loop);
    buttons->addWidget(end);
    buttons->addSpacing(12);
    buttons->addWidget(passed);
    buttons->addWidget(failed);
    buttons->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(from, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(frames);
    layout->addWidget(status, 1);

    // Goes straight to the runner without a slot in the dialog; what the step did comes back
    // through changed.
    connect(next, &QPushButton::clicked, runner.get(), &ScriptRunner::Next);
    connect(loop, &QPushButton::clicked, this, &CScptdlg::Loop);
    connect(end, &QPushButton::clicked, this, &CScptdlg::accept);
    connect(runner.get(), &ScriptRunner::changed, this, &CScptdlg::ShowDisplay);
    runner->Open(options);
    // Draws the first state directly, so the window is filled in whether or not Open() emitted
    // changed.
    ShowDisplay();
}

// The signals are cut first, so that a change emitted by Close() or by the runner's own
// destruction cannot call ShowDisplay() on a dialog that is being taken apart. After accept() or
// reject() this is a second Close(), so the runner has to tolerate repeated calls.
CScptdlg::~CScptdlg()
{
    disconnect(runner.get(), nullptr, this, nullptr);
    runner->Close();
}

void CScptdlg::TakeReply(int32_t result, const uint8_t* bytes, int count)
{
    runner->ReplyArrived(result, bytes, count);
}

// One button serves two purposes: during a loop it stops the run and returns, otherwise it opens
// the settings.
void CScptdlg::Loop()
{
    if (runner->looping()) {
        runner->Stop();
        return;
    }
    // The runner supplies the preset. It learns of the edits through StartLoop(), so Cancel passes
    // nothing on to it.
    CLoopDlg settings(runner->OpenLoopControl(), this);
    if (settings.exec() != QDialog::Accepted)
        return;
    // A false return is reported as a file that could not be opened, with the name of the log file
    // as the message text.
    if (!runner->StartLoop(settings.Values()))
        DataExchange::ShowMessage(this, settings.Values().logFile, DataExchange::Icon::Critical,
                                  QStringLiteral("FILE OPEN ERROR"));
}

void CScptdlg::ShowDisplay()
{
    // This is a reference into the runner, not a copy, so it shows the state at the time of the
    // call.
    const ScriptRunner::Display& d = runner->display();
    // An empty title leaves the present one in place, which keeps the constructor's "Test Script"
    // until the runner supplies another.
    if (windowTitle() != d.title && !d.title.isEmpty())
        setWindowTitle(d.title);
    // The byte strings are converted as Latin-1, where each byte becomes one character, so no byte
    // value is lost or merged with its neighbours as it could be under UTF-8.
    SetText(description, QString::fromLatin1(d.description));
    SetText(node, d.node);
    SetText(function, d.function);
    addressLabel->setText(d.addressLabel);
    SetText(address, d.address);
    SetText(quantity, d.quantity);
    SetText(control, d.controlCode);
    SetText(data, QString::fromLatin1(d.data));
    SetText(expected, QString::fromLatin1(d.expected));
    SetText(output, QString::fromLatin1(d.outputString));
    SetText(expectedString, QString::fromLatin1(d.expectedString));
    SetText(input, QString::fromLatin1(d.inputString));
    SetText(status, QString::fromLatin1(d.status));
    passed->setText(d.passedLabel);
    failed->setText(d.failedLabel);
    next->setText(d.nextText);
    next->setEnabled(d.nextEnabled);
    loop->setText(d.loopText);
}

void CScptdlg::accept()
{
    // Closed before the base class ends exec(). RunScript() reads the loop count, step delay and
    // log name from the runner after that, so Close() must leave those three readable.
    runner->Close();
    QDialog::accept();
}

void CScptdlg::reject()
{
    runner->Close();
    QDialog::reject();
}
