#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class CKestrov64View;
class QWidget;

// The capture and export commands of a scan window (Setup > Text Capture,
// Capture Off, View > Export Traffic Data) and the question a loaded document
// that was saved while capturing asks. Each dialog has a seam, so tests drive
// the commands offscreen.
class CaptureCommands
{
public:
    static constexpr const char* kOpenErrorCaption = "FILE OPEN ERROR";
    static constexpr const char* kWriteErrorText = "Text capture stopped: the file could not be written.";
    static constexpr const char* kExportErrorText = "The traffic could not be exported.";

    // The save dialog of capture and export: the chosen path, empty on Cancel.
    using FileChooser = std::function<QString(QWidget* parent)>;
    static FileChooser SetFileChooser(FileChooser chooser);
    // The frequency dialog: true on OK with both values stored.
    using FrequencyAsk = std::function<bool(QWidget* parent, int32_t& mode, int64_t& frequency)>;
    static FrequencyAsk SetFrequencyAsk(FrequencyAsk ask);
    // Whether to restart the captures of loaded documents: text names the
    // files (which a restart empties); true for yes.
    using RestartPrompt = std::function<bool(QWidget* parent, const QString& text)>;
    static RestartPrompt SetRestartPrompt(RestartPrompt prompt);

    // Setup > Text Capture: file, frequency, then the file is created anew.
    static void StartCapture(QWidget* parent, CKestrov64View& view);
    // Setup > Capture Off.
    static void StopCapture(QWidget* parent, CKestrov64View& view);
    // View > Export Traffic Data.
    static void ExportTraffic(QWidget* parent, CKestrov64View& view);

    // Documents of these views were saved while capturing: one question for
    // all of them, showing their capture files; on yes each capture restarts
    // (a file that cannot be created is reported), on no they stay off and
    // their files untouched. Views whose documents do not want it are skipped.
    static void OfferRestart(QWidget* parent, const QList<CKestrov64View*>& views);
    // The question's text for these capture paths.
    static QString RestartQuestion(const QStringList& paths);
};
