/*
 * Runs the text capture of a scan window. Start opens the writer and sets the document's capture
 * flag, Record turns a reply into a line or folds it into the averages, and Stop clears the flag
 * and closes the file. A write error arrives on the writer's thread and is queued to this object's
 * thread, where OnWriterFailed ends the capture and then emits failed.
 */
#include "scan/TextCapture.h"

#include "scan/CAppCore.h"
#include "link/CConnect.h"
#include "scan/CKestrov64Doc.h"
#include "scan/CaptureRecord.h"
#include "scan/CaptureWriter.h"
#include "scan/ValueFormat.h"

#include <QFile>
#include <QPointer>

#include <utility>

namespace {
TextCapture::Clock& ClockSlot()
{
    static TextCapture::Clock clock;
    return clock;
}
} // namespace

TextCapture::Clock TextCapture::SetClock(Clock clock)
{
    // Hands back the previous clock so that a caller can restore it; an empty clock makes Now use
    // the system time.
    return std::exchange(ClockSlot(), std::move(clock));
}

std::time_t TextCapture::Now()
{
    return ClockSlot() ? ClockSlot()() : std::time(nullptr);
}

TextCapture::TextCapture(CKestrov64Doc& doc, QObject* parent)
    : QObject(parent), doc_(doc), writer_(std::make_unique<CaptureWriter>())
{
}

TextCapture::~TextCapture()
{
    writer_->Close();
}

bool TextCapture::Start(QString* failure)
{
    // A capture still running is closed first, so its pending lines are written before the
    // averages are cleared and the file is opened anew.
    Stop();
    doc_.Capture().Clear();
    QPointer<TextCapture> self(this);
    const bool opened = writer_->Open(
        QFile::decodeName(doc_.CaptureSetup().Path()),
        [self](const QString& why) {
            // From the writer's thread: the rest happens on ours.
            QMetaObject::invokeMethod(
                self,
                [self, why] {
                    if (self)
                        self->OnWriterFailed(why);
                },
                Qt::QueuedConnection);
        },
        failure);
    doc_.CaptureSetup().SetOn(opened ? 1 : 0);
    return opened;
}

bool TextCapture::Stop(QString* failure)
{
    doc_.CaptureSetup().SetOn(0);
    return writer_->Close(failure);
}

bool TextCapture::IsOpen() const
{
    return writer_->IsOpen();
}

QString TextCapture::Path() const
{
    return writer_->Path();
}

void TextCapture::OnWriterFailed(const QString& failure)
{
    // A queued report can arrive after Stop has closed the writer; there is nothing left to end
    // then, and no signal goes out.
    if (!writer_->IsOpen())
        return;
    // Stopped before the signal, so a listener already finds the capture off.
    Stop();
    emit failed(failure);
}

bool TextCapture::Wide32() const
{
    return doc_.App().CarriesWide32(doc_.ConnectionName());
}

void TextCapture::Record()
{
    if (doc_.CaptureSetup().On() == 1)
        Record(Now());
}

void TextCapture::Record(std::time_t now)
{
    if (doc_.CaptureSetup().On() != 1 || !writer_->IsOpen())
        return;
    const CModbusMsg& reply = doc_.Poll().Request();
    const bool wide32 = Wide32();
    CaptureState& state = doc_.Capture();
    if (!state.Due(now, doc_.CaptureSetup().Mode() == CaptureRecord::EachScan, doc_.CaptureSetup().Frequency())) {
        // Between records: the reply only counts towards the averages, and
        // only while the document's connection exists.
        if (doc_.App().FindConnection(doc_.ConnectionName()))
            state.Fold(reply, doc_.Display().Format(), wide32);
        return;
    }
    // The line takes its averages from the state before Recorded notes the time of this record.
    line_.clear();
    CaptureRecord::Append(line_, now, reply, doc_.Display().Format(), wide32, doc_.CaptureSetup().Mode(),
                          state.Averages());
    writer_->Append(line_);
    state.Recorded(now);
}
