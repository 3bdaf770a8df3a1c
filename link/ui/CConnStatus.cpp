/*
 * Shows the number being called and a state line refreshed by a timer that runs from construction
 * until the dialog ends. Each tick asks the current call state source, the library unless it was
 * replaced, and puts the answer in the label. Accept and reject both pass through done, which
 * stops the timer.
 */
#include "link/ui/CConnStatus.h"

#include "common/ui/ControlId.h"
#include "tarquel/tarquel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {
QByteArray LibraryCallState()
{
    char buffer[100] = {};
    GetCallState(buffer, static_cast<int32_t>(sizeof buffer));
    // The last byte is forced to zero because QByteArray reads up to the first zero; the text is
    // thus at most 99 bytes.
    buffer[sizeof buffer - 1] = '\0';
    return QByteArray(buffer);
}

CConnStatus::CallStateSource& Source()
{
    static CConnStatus::CallStateSource source = LibraryCallState;
    return source;
}
} // namespace

CConnStatus::CConnStatus(const QByteArray& number, QWidget* parent) : QDialog(parent)
{
    setObjectName(ControlName(IDD));
    setWindowTitle(QStringLiteral("Connection Status"));

    auto* numberLabel = WithId(new QLabel(QString::fromLocal8Bit(number)), kNumber);
    numberLabel->setMinimumWidth(numberLabel->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 24);
    state = WithId(new QLabel(QStringLiteral("Dialing")), kState);
    state->setMinimumWidth(state->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 36);
    state->setWordWrap(true);

    auto* hangup = WithId(new QPushButton(QStringLiteral("&Hangup")), 1);
    auto* cancel = WithId(new QPushButton(QStringLiteral("&Cancel")), 2);
    cancel->hide(); // Escape and the main frame still cancel
    hangup->setDefault(true);
    connect(hangup, &QPushButton::clicked, this, &CConnStatus::accept);
    connect(cancel, &QPushButton::clicked, this, &CConnStatus::reject);

    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("Connecting to:")));
    head->addWidget(numberLabel, 1);

    auto* status = new QGroupBox(QStringLiteral("Status"));
    auto* statusLayout = new QVBoxLayout(status);
    statusLayout->addWidget(state);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(hangup);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(status);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The first tick comes a full period later, so "Dialing" stands for the first second.
    timer.start(kPeriodMs, this);
}

// A source set while a dialog is open is used from its next tick; an empty one restores the
// library call.
CConnStatus::CallStateSource CConnStatus::SetCallStateSource(CallStateSource source)
{
    CallStateSource previous = std::move(Source());
    Source() = source ? std::move(source) : CallStateSource(LibraryCallState);
    return previous;
}

void CConnStatus::done(int result)
{
    // Stopped before the base class closes the dialog, so a finished dialog no longer polls the
    // call state.
    timer.stop();
    QDialog::done(result);
}

QString CConnStatus::StateText() const
{
    return state->text();
}

void CConnStatus::timerEvent(QTimerEvent* event)
{
    // Ticks with another id belong to the base class.
    if (event->timerId() != timer.timerId()) {
        QDialog::timerEvent(event);
        return;
    }
    state->setText(QString::fromLocal8Bit(Source()()));
}
