#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <ctime>
#include <functional>
#include <memory>

class CKestrov64Doc;
class CaptureWriter;

// The open text capture of a scan window: its file, and the recording that
// runs for every new reply (hint 1) while the document's captureOn is set.
// It keeps the document's captureOn and its CaptureState (the averages and
// their sample count, the time of the last record) as the window's capture
// commands expect.
// Records go through a CaptureWriter, so the reply's path only formats a line
// and copies it into a buffer.
class TextCapture : public QObject
{
    Q_OBJECT

public:
    // The calendar time records are stamped with; tests put in their own.
    using Clock = std::function<std::time_t()>;
    static Clock SetClock(Clock clock);
    static std::time_t Now();

    explicit TextCapture(CKestrov64Doc& doc, QObject* parent = nullptr);
    ~TextCapture() override;

    // Clears the averages, then creates the document's capturePath anew and
    // sets captureOn. On failure *failure reads "<path>: <reason>", captureOn
    // is 0 and the file was not touched.
    bool Start(QString* failure = nullptr);
    // Writes what is pending, closes the file and clears captureOn. False when
    // the last writes failed (*failure says why); what was written stays.
    bool Stop(QString* failure = nullptr);
    bool IsOpen() const;
    QString Path() const;

    // One reply arrived (or the connection closed): records it as the mode
    // asks. Does nothing while captureOn is 0.
    void Record();
    void Record(std::time_t now);

signals:
    // The file could not be written (a full disk): the capture has stopped,
    // keeping what reached the file. failure reads "<path>: <reason>".
    void failed(const QString& failure);

private:
    bool Wide32() const;
    void OnWriterFailed(const QString& failure);

    CKestrov64Doc& doc_;
    std::unique_ptr<CaptureWriter> writer_;
    QByteArray line_; // reused for every record
};
