/*
 * Edits a block of 16-bit registers as text in the row mode chosen by the caller. Edits pass
 * through CommitRow(), whether the focus leaves a row, the rows scroll or Update is pressed; it
 * stores a readable value, and otherwise shows a message and returns the user to the row. The
 * pattern file methods exchange the first kValues elements of values with a file. Rows are redrawn
 * from values after each commit or load.
 */
#include "writes/ui/CRegsDlg.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "writes/PatternFile.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

CRegsDlg::CRegsDlg(const QString& caption, uint32_t first, BlockWrite::RowMode rowMode, std::vector<uint32_t> preset,
                   QWidget* parent)
    : CBlockEditor(IDD, caption, kAddressLabel, kLengthLabel, first, static_cast<int>(preset.size()),
                   static_cast<int>(preset.size()), parent),
      mode(rowMode), values(std::move(preset))
{
    // Pads short blocks so the file methods can index kValues elements; Entries() still gives the
    // block's own length.
    if (values.size() < PatternFile::kValues)
        values.resize(PatternFile::kValues, 0);
    // Keep the low 16 bits, as a register holds no more: 0x12345 becomes 0x2345.
    for (uint32_t& v : values)
        v &= 0xFFFF;
    for (int r = 0; r < kRows; ++r) {
        const size_t i = static_cast<size_t>(r);
        edits[i] = WithId(new QLineEdit, kFirstRowControl + r);
        edits[i]->setFixedWidth(edits[i]->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8 + 12);
        edits[i]->installEventFilter(this);
        hexLabels[i] = WithId(new QLabel(QStringLiteral("(HEX)")), kFirstHexLabel + r);
        RowGrid()->addWidget(edits[i], r, 1);
        RowGrid()->addWidget(hexLabels[i], r, 2);
    }
    AddPatternButtons([this] { FromFile(); }, [this] { ToFile(); });
    Finish();
}

void CRegsDlg::ShowRow(int row, int entry)
{
    edits[static_cast<size_t>(row)]->setText(
        BlockWrite::RowText(mode, static_cast<uint16_t>(values[static_cast<size_t>(entry)])));
}

void CRegsDlg::HideRow(int row, bool hidden)
{
    edits[static_cast<size_t>(row)]->setHidden(hidden);
    // The label follows its row, but stays hidden in the other modes even when the row is shown.
    hexLabels[static_cast<size_t>(row)]->setHidden(hidden || mode != BlockWrite::RowMode::Hex);
}

// Returns false when the text was refused, which makes the base class keep its offset or stay
// open. At offset 5, row 2 commits entry 7.
bool CRegsDlg::CommitRow(int row)
{
    const int entry = Offset() + row;
    // No row has had the focus, or the row lies past the block: there is nothing to check, so the
    // caller may go on.
    if (row < 0 || entry >= Entries())
        return true;
    QLineEdit* edit = edits[static_cast<size_t>(row)];
    uint16_t v = 0;
    const bool ok = BlockWrite::ReadRow(mode, edit->text(), v);
    if (ok)
        values[static_cast<size_t>(entry)] = v;
    // Redraws from values in either case: accepted text takes its standard form, and refused text
    // gives way to the stored value before the message appears.
    ShowRows();
    if (ok)
        return true;
    // The message box takes the focus from the edit; the flag stops that FocusOut from starting
    // another commit while the message is open.
    refusing = true;
    DataExchange::ShowMessage(this, BlockWrite::RowMessage(mode), DataExchange::Icon::Warning,
                              BlockWrite::RowCaption(mode));
    refusing = false;
    // Back to the refused row with its restored text selected, so typing replaces it.
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return false;
}

bool CRegsDlg::CommitFocusedRow()
{
    // focusedRow still names the last edited row after the scroll bar or a button has been used.
    return CommitRow(focusedRow);
}

bool CRegsDlg::eventFilter(QObject* watched, QEvent* event)
{
    const auto it = std::find(edits.begin(), edits.end(), watched);
    if (it != edits.end()) {
        const int row = static_cast<int>(it - edits.begin());
        // Focus losses while the dialog is not visible are ignored, so none of them can bring up a
        // message.
        if (event->type() == QEvent::FocusIn)
            focusedRow = row;
        else if (event->type() == QEvent::FocusOut && !refusing && isVisible())
            CommitRow(row);
    }
    return CBlockEditor::eventFilter(watched, event);
}

void CRegsDlg::ToFile()
{
    const QString path = ChooseFile(true);
    if (path.isEmpty())
        return;
    // The file holds 16-bit words while values has 32-bit elements; nothing is lost, as the
    // constructor, CommitRow() and FromFile() store 16-bit values.
    PatternFile::Words words{};
    for (int i = 0; i < PatternFile::kValues; ++i)
        words[static_cast<size_t>(i)] = static_cast<uint16_t>(values[static_cast<size_t>(i)]);
    QString failure;
    if (!PatternFile::Save(path, words, &failure))
        DataExchange::ShowMessage(this,
                                  QString::fromLatin1(PatternFile::kCreateError) + QStringLiteral("\n\n") + failure,
                                  DataExchange::Icon::Critical);
}

void CRegsDlg::FromFile()
{
    const QString path = ChooseFile(false);
    if (path.isEmpty())
        return;
    // Preloaded with the present values, so words that Load() does not fill survive the copy back.
    PatternFile::Words words{};
    for (int i = 0; i < PatternFile::kValues; ++i)
        words[static_cast<size_t>(i)] = static_cast<uint16_t>(values[static_cast<size_t>(i)]);
    const PatternFile::Outcome outcome = PatternFile::Load(path, words);
    if (outcome == PatternFile::Outcome::ReadError) {
        DataExchange::ShowMessage(this, QString::fromLatin1(PatternFile::kReadError) + QStringLiteral("\n\n") + path,
                                  DataExchange::Icon::Critical);
        return;
    }
    // Reached after an ArchiveError too: what was loaded is taken over and shown first, and the
    // message follows. A ReadError has already returned with values unchanged.
    for (int i = 0; i < PatternFile::kValues; ++i)
        values[static_cast<size_t>(i)] = words[static_cast<size_t>(i)];
    ShowRows();
    if (outcome == PatternFile::Outcome::ArchiveError)
        DataExchange::ShowMessage(this, QString::fromLatin1(PatternFile::kEndOfFile) + QStringLiteral("\n\n") + path,
                                  DataExchange::Icon::Critical);
}
