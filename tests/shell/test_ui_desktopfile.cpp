// Files handed to the program by the desktop: what each one is, and what
// opening it does when it is a register pattern.
#include "shell/test_ui_env.h"

#include "common/ui/DataExchange.h"
#include "forms/DemoForm.h"
#include "scan/CKestrov64Doc.h"
#include "scan/DocumentFile.h"
#include "shell/ui/CChildFrame.h"
#include "shell/DesktopFile.h"
#include "shell/ui/CMainFrame.h"
#include "writes/PatternFile.h"
#include "writes/ui/CBlockEditor.h"
#include "writes/ui/CRegsDlg.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(DesktopFile, TheFirstBytesSayWhatAFileIsElseItsName)
{
    QTemporaryDir folder;
    struct Case
    {
        const char* name;
        QByteArray bytes;
        DesktopFile::Kind kind;
    };
    const Case cases[] = {
        {"a.kv64",
         QByteArrayLiteral("\x04"
                           "1.13"),
         DesktopFile::Kind::Document},
        {"renamed.kv64",
         QByteArrayLiteral("\x04"
                           "6.00\x00\x00\x00\x00"),
         DesktopFile::Kind::Configuration},
        {"bench.tst",
         QByteArrayLiteral("\x04"
                           "6.00"),
         DesktopFile::Kind::Configuration},
        {"damaged.tst", QByteArrayLiteral("xx"), DesktopFile::Kind::Configuration},
        {"words.pat",
         QByteArrayLiteral("\x0c"
                           "Kestrov 1.01"),
         DesktopFile::Kind::Pattern},
        {"floats",
         QByteArrayLiteral("\x0e"
                           "Kestrov 1.01FP"),
         DesktopFile::Kind::Pattern},
        {"UPPER.PAT", QByteArrayLiteral(""), DesktopFile::Kind::Pattern},
        {"no-extension",
         QByteArrayLiteral("\x04"
                           "1.04"),
         DesktopFile::Kind::Document},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        Write(path, c.bytes);
        EXPECT_EQ(DesktopFile::KindOf(path), c.kind) << c.name;
    }
    EXPECT_EQ(DesktopFile::KindOf(folder.filePath(QStringLiteral("missing.tst"))), DesktopFile::Kind::Configuration);
}

TEST(DesktopFile, APatternWithoutAWindowToWriteItSaysWhatIsNeeded)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("words.pat"));
    PatternFile::Words words{};
    ASSERT_TRUE(PatternFile::Save(path, words));
    QStringList messages;
    const auto previous =
        DataExchange::SetMessageSink([&](QWidget*, const QString&, const QString& text) { messages << text; });
    CMainFrame frame;
    frame.show();
    EXPECT_TRUE(frame.OpenFile(path));
    DataExchange::SetMessageSink(previous);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("A register pattern is written from the Preset Regs editor")));
    EXPECT_TRUE(messages[0].endsWith(path));
}

TEST(DesktopFile, ThePendingPatternIsLoadedByTheNextRegisterEditor)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("words.pat"));
    PatternFile::Words words{};
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(100 + i);
    ASSERT_TRUE(PatternFile::Save(path, words));
    CBlockEditor::SetPendingPattern(path);
    CRegsDlg editor(QStringLiteral("Preset"), 1, BlockWrite::RowMode::Unsigned, std::vector<uint32_t>(10, 7));
    editor.show();
    kvui::Settle();
    EXPECT_EQ(editor.Values()[0], 100u);
    EXPECT_EQ(editor.Values()[9], 109u);
    // Taken once: the next editor starts with the polled values.
    CRegsDlg next(QStringLiteral("Preset"), 1, BlockWrite::RowMode::Unsigned, std::vector<uint32_t>(10, 7));
    next.show();
    kvui::Settle();
    EXPECT_EQ(next.Values()[0], 7u);
}

TEST(DesktopFile, AFormFileOpensAsAFormAndAScanDocumentAsAScanWindow)
{
    QTemporaryDir folder;
    CMainFrame frame;
    frame.show();
    const QString form = folder.filePath(QStringLiteral("tank.kv64"));
    const QString scan = folder.filePath(QStringLiteral("pump.kv64"));
    {
        CKestrov64Doc doc(frame.Core());
        DemoForm::Fill(doc, QByteArrayLiteral("plant"), folder.path());
        QString error;
        ASSERT_TRUE(DocumentFile::Save(form, doc, &error)) << error.toStdString();
        CKestrov64Doc plain(frame.Core());
        ASSERT_TRUE(DocumentFile::Save(scan, plain, &error)) << error.toStdString();
    }
    // As the desktop hands them over: by what the file holds.
    ASSERT_TRUE(frame.OpenFile(form));
    ASSERT_NE(frame.ActiveFrame(), nullptr);
    EXPECT_NE(frame.ActiveFrame()->FormView(), nullptr);
    EXPECT_EQ(frame.ActiveFrame()->ScanView(), nullptr);
    ASSERT_TRUE(frame.OpenFile(scan));
    EXPECT_NE(frame.ActiveFrame()->ScanView(), nullptr);
    EXPECT_EQ(frame.ActiveFrame()->FormView(), nullptr);
}

} // namespace
