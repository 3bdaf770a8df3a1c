#pragma once

#include <QBasicTimer>
#include <QByteArray>
#include <QDialog>

#include <functional>

class QLabel;

// Connection Status (dialog 132): shown modally while a modem call is being
// set up. The state line starts as "Dialing" and follows the library's call
// state once a second. "&Hangup" ends it with Accepted (the caller aborts the
// call); the main frame ends it with reject() when a link event arrives.
class CConnStatus : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 132,
        kNumber = 1001,
        kState = 1017,
        kTimerId = 1,
        kPeriodMs = 1000
    };

    // Reads the text of the current call state; the library by default.
    using CallStateSource = std::function<QByteArray()>;

    explicit CConnStatus(const QByteArray& number, QWidget* parent = nullptr);

    static CallStateSource SetCallStateSource(CallStateSource source);

    void done(int result) override;

    QString StateText() const;
    bool IsPolling() const { return timer.isActive(); }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QLabel* state = nullptr;
    QBasicTimer timer;
};
