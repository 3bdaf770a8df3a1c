/*
 * Links the program's windows to sections of the Markdown manual and checks the manual's own
 * links. Anchor is the one rule that turns a heading into a link target: Anchors applies it to the
 * headings of a parsed document, and BrokenLinks compares "#" links with that result. The section
 * names in the table are typed by hand, so renaming a heading in the manual means changing its
 * entries here.
 */
#include "shell/ManualIndex.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include <utility>

namespace {
// Windows and dialogs with the section that explains them. A class not listed
// takes the section of its base class or of the window it was opened from.
constexpr std::pair<const char*, const char*> kSections[] = {
    {"CConnectDlg", "connecting-to-a-device"},
    {"CProtoDlg", "protocol-selections"},
    {"CCertDlg", "secure-modbustcp-tls"},
    {"CDisconnectDlg", "disconnecting"},
    {"CConnStatus", "modems"},
    {"CCommLog", "the-communication-log"},
    {"CArrayDlg", "the-window-definition"},
    {"CSaveFreqDlg", "text-capture"},
    {"CWriteDlg", "writing-single-points"},
    {"CMultiDlg", "writing-blocks-of-coils-and-registers"},
    {"CBlockEditor", "writing-blocks-of-coils-and-registers"},
    {"CFun22Dlg", "mask-write"},
    {"CScptdlg", "running-a-script"},
    {"CLoopDlg", "running-a-script"},
    {"CUserCmd", "user-commands"},
    {"CDeviceScanDlg", "device-scan"},
    {"CPasswordDlg", "locking-a-form"},
    {"CCustomView", "custom-forms"},
    {"CInsertItemDlg", "building-a-form"},
    {"CWriteValueDlg", "operating-a-form"},
    {"CWriteListDlg", "operating-a-form"},
    {"CPropertyDlg", "item-property-dialogs"},
    {"CScalingDlg", "item-property-dialogs"},
    {"CAutoStartPath", "configurations-and-auto-start"},
    {"CKestrov64View", "scan-windows"},
    {"CPointView", "scan-windows"},
    {"CChildFrame", "scan-windows"},
};
} // namespace

QString ManualIndex::Anchor(const QString& heading)
{
    QString anchor;
    // "Secure Modbus/TCP (TLS)" becomes "secure-modbustcp-tls". Each blank gives its own hyphen,
    // so "A & B" becomes "a--b".
    for (const QChar c : heading.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            anchor += c;
        else if (c.isSpace())
            anchor += QLatin1Char('-');
    }
    return anchor;
}

QStringList ManualIndex::Anchors(const QTextDocument& document)
{
    QStringList anchors;
    // Ordinary paragraphs have heading level 0 and are passed over.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.blockFormat().headingLevel() > 0)
            anchors << Anchor(block.text());
    return anchors;
}

QString ManualIndex::SectionFor(const QStringList& classNames)
{
    // The outer loop runs over the caller's names, so the nearest class wins whatever the table's
    // order: CWriteValueDlg followed by CCustomView gives "operating-a-form".
    for (const QString& name : classNames)
        for (const auto& [known, section] : kSections)
            if (name == QLatin1String(known))
                return QString::fromLatin1(section);
    return {};
}

QStringList ManualIndex::KnownClasses()
{
    QStringList names;
    for (const auto& entry : kSections)
        names << QString::fromLatin1(entry.first);
    return names;
}

QStringList ManualIndex::BrokenLinks(const QString& markdown, const QString& folder)
{
    // The parsed document serves only to find the headings; the links are taken from the raw text
    // below.
    QTextDocument document;
    document.setMarkdown(markdown);
    const QStringList anchors = Anchors(document);
    QStringList broken;
    // [text](target) and ![alt](target); code spans hold no links.
    static const QRegularExpression code(QStringLiteral("`[^`]*`"));
    static const QRegularExpression link(QStringLiteral("\\]\\(([^)\\s]+)\\)"));
    QString text = markdown;
    // Must come before the link search, or sample links inside backticks would be reported.
    text.remove(code);
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const QString target = it.next().captured(1);
        // Web and mail addresses are skipped without being checked.
        if (target.startsWith(QLatin1String("http://")) || target.startsWith(QLatin1String("https://")) ||
            target.startsWith(QLatin1String("mailto:")))
            continue;
        if (target.startsWith(QLatin1Char('#'))) {
            // mid(1) drops the "#". The comparison is exact and anchors are lower case, so
            // "#Device-Scan" is reported even if "device-scan" exists.
            if (!anchors.contains(target.mid(1)))
                broken << target;
        } else if (!QFileInfo(QDir(folder).filePath(target.section(QLatin1Char('#'), 0, 0))).isFile()) {
            // Only the part before "#" is looked up: "setup.md#ports" needs the file setup.md in
            // folder, and its anchor is not checked. A directory counts as broken.
            broken << target;
        }
    }
    return broken;
}
