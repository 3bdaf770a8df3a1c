// The capture commands of a scan window offscreen: the frequency dialog, the
// start that empties an existing file only once the user chose it, the
// question before a loaded document's capture restarts, and the messages of
// files that cannot be created or written.
#include "shell/test_ui_env.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "scan/CAppCore.h"
#include "scan/CKestrov64Doc.h"
#include "scan/TextCapture.h"
#include "scan/ui/CKestrov64View.h"
#include "scan/ui/CSaveFreqDlg.h"
#include "scan/ui/CaptureCommands.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>

#include <memory>

namespace {

// Returns a marker text when the file cannot be opened, so a missing file never compares equal to
// an empty one: the checks against QByteArray() below pass only for a file that exists and holds
// nothing.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<cannot read>");
}

// An ASSERT that fails here leaves only this helper, not the test that called it, and such macros
// need a function returning void. The bytes are on disk once f closes at the end of the function.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(SaveFreqDlg, OpensOnTheDocumentsChoiceAndStoresTheNewOne)
{
    struct Case
    {
        int32_t mode;
        int64_t frequency;
        int checkedId; // 0: none
        int entry;
        bool listEnabled;
    };
    // The list entry follows the frequency and the enabled state follows the mode, independently.
    // Mode 7 matches no radio button, so none is checked and the list is disabled, yet 900 still
    // selects entry 2. Frequency 1234 matches no entry and falls back to entry 0, with the list
    // enabled because mode 2 uses it.
    const Case cases[] = {
        {0, 600, CSaveFreqDlg::kEachScan, 1, false},
        {1, 3600, CSaveFreqDlg::kSelectedScans, 4, true},
        {2, 1234, CSaveFreqDlg::kRunningAverage, 0, true}, // not in the list: the first entry
        {7, 900, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CSaveFreqDlg d(c.mode, c.frequency);
        auto* list = d.findChild<QComboBox*>(ControlName(CSaveFreqDlg::kFrequency));
        auto* label = d.findChild<QLabel*>(ControlName(CSaveFreqDlg::kFrequencyLabel));
        ASSERT_TRUE(list && label);
        EXPECT_EQ(list->currentIndex(), c.entry);
        EXPECT_EQ(list->isEnabled(), c.listEnabled);
        EXPECT_EQ(label->isEnabled(), c.listEnabled);
        for (int id : {CSaveFreqDlg::kEachScan, CSaveFreqDlg::kSelectedScans, CSaveFreqDlg::kRunningAverage})
            EXPECT_EQ(d.findChild<QRadioButton*>(ControlName(id))->isChecked(), id == c.checkedId) << id;
    }
    // Entry 3 is picked while the list is enabled, and passing through kEachScan disables the list
    // without losing that choice. Accepting on kSelectedScans therefore gives mode 1 with 1800
    // seconds.
    CSaveFreqDlg d(0, 300);
    auto* list = d.findChild<QComboBox*>(ControlName(CSaveFreqDlg::kFrequency));
    d.findChild<QRadioButton*>(ControlName(CSaveFreqDlg::kRunningAverage))->click();
    EXPECT_TRUE(list->isEnabled());
    list->setCurrentIndex(3);
    d.findChild<QRadioButton*>(ControlName(CSaveFreqDlg::kEachScan))->click();
    EXPECT_FALSE(list->isEnabled());
    d.findChild<QRadioButton*>(ControlName(CSaveFreqDlg::kSelectedScans))->click();
    d.accept();
    EXPECT_EQ(d.Mode(), 1);
    EXPECT_EQ(d.Frequency(), 1800);
    const int64_t seconds[] = {300, 600, 900, 1800, 3600};
    ASSERT_EQ(list->count(), 5);
    for (int i = 0; i < 5; ++i) {
        CSaveFreqDlg e(1, 300);
        e.findChild<QComboBox*>(ControlName(CSaveFreqDlg::kFrequency))->setCurrentIndex(i);
        e.accept();
        EXPECT_EQ(e.Frequency(), seconds[i]) << i;
    }
    // Index -1 means no current entry. accept() must not use it to look up a duration; the
    // frequency still reads 300, as passed to the constructor.
    CSaveFreqDlg none(1, 300);
    none.findChild<QComboBox*>(ControlName(CSaveFreqDlg::kFrequency))->setCurrentIndex(-1);
    none.accept();
    EXPECT_EQ(none.Frequency(), 300);

    CSaveFreqDlg shot(2, 900);
    shot.show();
    kvui::Settle();
    const QPixmap pixmap = shot.grab();
    EXPECT_FALSE(pixmap.isNull());
    // Room for the caption beside a window manager's buttons.
    EXPECT_GE(shot.width(), shot.fontMetrics().horizontalAdvance(shot.windowTitle()) + 120);
    // The picture is written only when KV_SCREENSHOTS names a folder, so an ordinary run leaves no
    // files behind.
    if (const QString folder = qEnvironmentVariable("KV_SCREENSHOTS"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(pixmap.save(folder + QStringLiteral("/CSaveFreqDlg.png")));
    }
}

class CaptureCommandsTest : public ::testing::Test
{
protected:
    // The hooks are static and outlive a test, and the lambdas set here capture this. Each setter
    // returns the hook it replaces, which is kept so that TearDown can put it back before the
    // fixture is destroyed.
    void SetUp() override
    {
        doc = std::make_unique<CKestrov64Doc>(core);
        doc->Poll().SetScanRate(100000); // no poll during a test
        // Function 3 from address 1 with three values is what later appears in a record as
        // "40001:" followed by three numbers.
        doc->Poll().EditRequest().function = 3;
        doc->Poll().EditRequest().address = 1;
        doc->Poll().EditRequest().quantity = 3;
        view = std::make_unique<CKestrov64View>(*doc);
        previousSink = DataExchange::SetMessageSink(
            [this](QWidget*, const QString& caption, const QString& text) { messages << caption + "|" + text; });
        previousDetails = DataExchange::SetDetailSink([this](const QString&, const QString& d) { details << d; });
        // onChoose runs before the answer is given, so a test can look at the disk while the
        // dialog would still be open. Paths are handed out in order; an exhausted list gives an
        // empty string, which stands for Cancel.
        previousChooser = CaptureCommands::SetFileChooser([this](QWidget*) {
            if (onChoose)
                onChoose();
            return chosen.isEmpty() ? QString() : chosen.takeFirst();
        });
        // On Cancel it returns before touching mode and frequency, so the caller's values stay as
        // they were. On OK it always answers mode 2 and 600 seconds.
        previousAsk = CaptureCommands::SetFrequencyAsk([this](QWidget*, int32_t& mode, int64_t& frequency) {
            if (onChoose)
                onChoose();
            if (!frequencyOk)
                return false;
            mode = 2;
            frequency = 600;
            return true;
        });
        previousPrompt = CaptureCommands::SetRestartPrompt([this](QWidget*, const QString& text) {
            questions << text;
            return restartAnswer;
        });
    }
    // The view was built on a reference to the document, so it goes first. The hooks are restored
    // last and still catch anything reported during the destruction.
    void TearDown() override
    {
        view.reset();
        doc.reset();
        DataExchange::SetMessageSink(previousSink);
        DataExchange::SetDetailSink(previousDetails);
        CaptureCommands::SetFileChooser(previousChooser);
        CaptureCommands::SetFrequencyAsk(previousAsk);
        CaptureCommands::SetRestartPrompt(previousPrompt);
    }
    // Imitates a successful poll without a device: the values 10, 20 and 30, result 0, then the
    // hint that makes the view take the data. The signal is emitted in the same thread, so
    // whatever the view records is done when this returns.
    void Reply()
    {
        for (int i = 0; i < 3; ++i)
            doc->Poll().EditRequest().data[static_cast<size_t>(i)] = static_cast<uint16_t>(10 * (i + 1));
        doc->Poll().EditRequest().result = 0;
        emit doc->updateViews(CKestrov64Doc::HintNewData);
    }
    QString File(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    QTemporaryDir dir;
    // Declared before doc and view because members are destroyed in reverse order, and the
    // document refers to the core.
    CAppCore core;
    std::unique_ptr<CKestrov64Doc> doc;
    std::unique_ptr<CKestrov64View> view;
    QStringList chosen, messages, details, questions;
    std::function<void()> onChoose;
    bool frequencyOk = true;
    // A restart question that a test did not prepare for is answered with no, which leaves files
    // untouched.
    bool restartAnswer = false;
    DataExchange::MessageSink previousSink;
    DataExchange::DetailSink previousDetails;
    CaptureCommands::FileChooser previousChooser;
    CaptureCommands::FrequencyAsk previousAsk;
    CaptureCommands::RestartPrompt previousPrompt;
};

TEST_F(CaptureCommandsTest, AnExistingFileIsEmptiedOnlyOnceChosen)
{
    const QString path = File("log.txt");
    WriteFile(path, "precious\r\n");
    // Cancel in the file dialog: nothing changes.
    CaptureCommands::StartCapture(nullptr, *view);
    // The chosen list is empty at this point, so the chooser returned an empty path.
    EXPECT_EQ(doc->CaptureSetup().On(), 0);
    EXPECT_EQ(ReadFile(path), "precious\r\n");
    // While the dialogs are up the file is still whole; Cancel in the
    // frequency dialog keeps the old choices and the capture starts all the same.
    int asked = 0;
    // Called from both the file chooser and the frequency question, so one start raises asked to 2
    // and checks the file's content at both moments.
    onChoose = [&] {
        ++asked;
        EXPECT_EQ(ReadFile(path), "precious\r\n");
    };
    doc->CaptureSetup().SetMode(1);
    doc->CaptureSetup().SetFrequency(900);
    frequencyOk = false;
    chosen = {path};
    CaptureCommands::StartCapture(nullptr, *view);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(doc->CaptureSetup().On(), 1);
    // The document holds the path in the file system's encoding, not as a QString, hence the
    // conversion before comparing.
    EXPECT_EQ(doc->CaptureSetup().Path(), QFile::encodeName(path));
    EXPECT_EQ(doc->CaptureSetup().Mode(), 1);
    EXPECT_EQ(doc->CaptureSetup().Frequency(), 900);
    EXPECT_EQ(ReadFile(path), QByteArray());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(';').toStdString();
    // The view records each reply (mode 1: the first one, the interval having run out).
    doc->Capture().SetLastRecord(QDateTime::fromSecsSinceEpoch(0));
    // With the last record set to 1970, the 900 seconds of mode 1 have long passed and the first
    // reply is written. The second follows within moments, so it is skipped and the file ends up
    // with a single line.
    Reply();
    Reply();
    CaptureCommands::StopCapture(nullptr, *view);
    EXPECT_EQ(doc->CaptureSetup().On(), 0);
    const QByteArray text = ReadFile(path);
    EXPECT_TRUE(text.endsWith("40001:  00010 00020 00030\r\n")) << text.toStdString();
    EXPECT_EQ(text.count('\n'), 1);
    // OK in the frequency dialog stores its choice.
    onChoose = nullptr;
    frequencyOk = true;
    chosen = {path};
    CaptureCommands::StartCapture(nullptr, *view);
    EXPECT_EQ(doc->CaptureSetup().Mode(), 2);
    EXPECT_EQ(doc->CaptureSetup().Frequency(), 600);
    EXPECT_EQ(doc->CaptureSetup().On(), 1);
}

TEST_F(CaptureCommandsTest, AFileThatCannotBeCreatedIsNamed)
{
    // The folder "missing" is never created, and opening a file for writing does not create its
    // parent folders, so the open fails on any platform.
    const QString path = File("missing/log.txt");
    chosen = {path};
    CaptureCommands::StartCapture(nullptr, *view);
    EXPECT_EQ(doc->CaptureSetup().On(), 0);
    EXPECT_EQ(messages, QStringList{QStringLiteral("FILE OPEN ERROR|") + path});
    // Export: reported with its path too.
    messages.clear();
    details.clear();
    chosen = {path};
    CaptureCommands::ExportTraffic(nullptr, *view);
    ASSERT_EQ(messages.size(), 1);
    // Unlike the capture start, which puts the path in the message itself, the export shows a
    // fixed text and sends the path with the reason to the detail sink.
    EXPECT_EQ(messages[0], QStringLiteral("FILE OPEN ERROR|") + CaptureCommands::kExportErrorText);
    ASSERT_EQ(details.size(), 1);
    EXPECT_TRUE(details[0].startsWith(path + QStringLiteral(": "))) << details[0].toStdString();
}

TEST_F(CaptureCommandsTest, ExportWritesTheRing)
{
    // The two words with 0x0100 set come out on the RCV line and the other two on the line before
    // it. In both cases the low byte is printed, so 0x0103 and 0x0003 both read [003].
    const uint16_t words[] = {0x0001, 0x0003, 0x0101, 0x0103};
    doc->AddTraffic(words, 4);
    chosen = {File("traffic.txt")};
    CaptureCommands::ExportTraffic(nullptr, *view);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(ReadFile(File("traffic.txt")), "[001][003]\r\n\r\n\r\nRCV: [001][003]");
}

// A document saved while capturing asks, naming the file; no keeps the file
// byte for byte and the capture off, yes empties it and captures.
TEST_F(CaptureCommandsTest, RestartAsksAndNoLeavesTheFileAlone)
{
    const QString path = File("kept.txt");
    // The missing final line end matters: a record appended, or a line end added on opening, would
    // show up in the byte comparison.
    const QByteArray before("2024-03-05 14:07:09 40001:  00001\r\nlast line without end");
    WriteFile(path, before);
    // These two settings reproduce the state of a loaded document that was capturing when saved:
    // the path is known and a restart is wanted, but the capture itself is off.
    doc->CaptureSetup().SetPath(QFile::encodeName(path));
    doc->CaptureSetup().SetRestartWanted(true);
    restartAnswer = false;
    CaptureCommands::OfferRestart(nullptr, {view.get()});
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(path)) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].contains(QStringLiteral("empties"))) << questions[0].toStdString();
    EXPECT_EQ(doc->CaptureSetup().On(), 0);
    // The wish is cleared by a no as well, which is why the second offer below asks nothing.
    EXPECT_FALSE(doc->CaptureSetup().RestartWanted());
    Reply();
    EXPECT_EQ(ReadFile(path), before);
    // Asked once only.
    CaptureCommands::OfferRestart(nullptr, {view.get()});
    EXPECT_EQ(questions.size(), 1);

    // The wish has to be set again because the first offer used it up. The path survived the
    // refusal and needs no new assignment.
    doc->CaptureSetup().SetRestartWanted(true);
    restartAnswer = true;
    CaptureCommands::OfferRestart(nullptr, {view.get()});
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(doc->CaptureSetup().On(), 1);
    EXPECT_EQ(ReadFile(path), QByteArray());
    Reply();
    CaptureCommands::StopCapture(nullptr, *view);
    EXPECT_EQ(ReadFile(path).count('\n'), 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(';').toStdString();

    // Yes to a file that cannot be created: the user hears which one.
    const QString missing = File("gone/kept.txt");
    doc->CaptureSetup().SetPath(QFile::encodeName(missing));
    doc->CaptureSetup().SetRestartWanted(true);
    CaptureCommands::OfferRestart(nullptr, {view.get()});
    // restartAnswer is still true here, so the capture stays off because the file could not be
    // created, not because the user declined.
    EXPECT_EQ(doc->CaptureSetup().On(), 0);
    EXPECT_EQ(messages, QStringList{QStringLiteral("FILE OPEN ERROR|") + missing});
}

TEST_F(CaptureCommandsTest, AWriteErrorStopsTheCaptureWithAMessage)
{
    chosen = {File("w.txt")};
    CaptureCommands::StartCapture(nullptr, *view);
    ASSERT_EQ(doc->CaptureSetup().On(), 1);
    // What the writer's failure ends in (the failure itself: test_capture).
    emit view->Capture().failed(File("w.txt") + QStringLiteral(": No space left on device"));
    // The user sees a general text under the program's caption, while the file name and the
    // system's reason go to the detail sink.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Kestrov64|") + CaptureCommands::kWriteErrorText});
    EXPECT_EQ(details, QStringList{File("w.txt") + QStringLiteral(": No space left on device")});
}

} // namespace
