/*
 * Edits a block of floats held in values, which the rows, the caller and the pattern files share.
 * The event filter notes the row that gets the focus and commits it when the focus leaves;
 * scrolling, Update and To File commit it once more through the same CommitRow(). From File goes
 * the other way, replacing values and then redrawing the rows.
 */
#include "writes/ui/CFPRegsDlg.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "writes/BlockWrite.h"
#include "writes/PatternFile.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

// The base class is initialised before the members, so preset.size() is read before preset is
// moved into values.
CFPRegsDlg::CFPRegsDlg(uint32_t first, int registersPerValue, std::vector<float> preset, QWidget* parent)
    : CBlockEditor(IDD, QString::fromLatin1(kCaption), kAddressLabel, kLengthLabel, first,
                   static_cast<int>(preset.size()), static_cast<int>(preset.size()), parent),
      perValue(registersPerValue), values(std::move(preset))
{
    // The pattern file code copies kValues elements, so a shorter block is padded with zeros.
    // Entries() keeps the block's own length, and the padding is not shown.
    if (values.size() < PatternFile::kValues)
        values.resize(PatternFile::kValues, 0.0f);
    for (int r = 0; r < kRows; ++r) {
        const size_t i = static_cast<size_t>(r);
        edits[i] = WithId(new QLineEdit, kFirstRowControl + r);
        edits[i]->setFixedWidth(edits[i]->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 14 + 12);
        edits[i]->installEventFilter(this);
        RowGrid()->addWidget(edits[i], r, 1);
    }
    AddPatternButtons([this] { FromFile(); }, [this] { ToFile(); });
    Finish();
}

// With start 100 and two registers per value, entry 3 is labelled 106.
uint32_t CFPRegsDlg::RowAddress(int entry) const
{
    return start + static_cast<uint32_t>(entry * perValue);
}

void CFPRegsDlg::ShowRow(int row, int entry)
{
    edits[static_cast<size_t>(row)]->setText(BlockWrite::FloatText(values[static_cast<size_t>(entry)]));
}

void CFPRegsDlg::HideRow(int row, bool hidden)
{
    edits[static_cast<size_t>(row)]->setHidden(hidden);
}

// Text that is no number leaves the value as it was.
void CFPRegsDlg::CommitRow(int row)
{
    // Row -1 means no edit has had the focus yet; it is turned away here along with rows past the
    // block's end.
    const int entry = Offset() + row;
    if (row < 0 || entry >= Entries())
        return;
    float v = 0;
    if (BlockWrite::ReadFloat(edits[static_cast<size_t>(row)]->text(), v))
        values[static_cast<size_t>(entry)] = v;
}

bool CFPRegsDlg::CommitFocusedRow()
{
    // Bad text is dropped rather than refused, so this editor does not hold up scrolling or
    // Update.
    CommitRow(focusedRow);
    return true;
}

bool CFPRegsDlg::eventFilter(QObject* watched, QEvent* event)
{
    const auto it = std::find(edits.begin(), edits.end(), watched);
    if (it != edits.end()) {
        const int row = static_cast<int>(it - edits.begin());
        // focusedRow is kept when the focus leaves, so the row can still be committed after a
        // button has taken the focus.
        if (event->type() == QEvent::FocusIn)
            focusedRow = row;
        else if (event->type() == QEvent::FocusOut)
            CommitRow(row);
    }
    return CBlockEditor::eventFilter(watched, event);
}

void CFPRegsDlg::ToFile()
{
    const QString path = ChooseFile(true);
    if (path.isEmpty())
        return;
    // Brings the last edited row into values before they are copied to the file.
    CommitRow(focusedRow);
    PatternFile::Floats floats{};
    std::copy_n(values.begin(), PatternFile::kValues, floats.begin());
    QString failure;
    if (!PatternFile::Save(path, floats, &failure))
        DataExchange::ShowMessage(this,
                                  QString::fromLatin1(PatternFile::kCreateError) + QStringLiteral("\n\n") + failure,
                                  DataExchange::Icon::Critical);
}

void CFPRegsDlg::FromFile()
{
    const QString path = ChooseFile(false);
    if (path.isEmpty())
        return;
    // Start from the present values, so an element that Load() leaves alone keeps its value when
    // the array is copied back.
    PatternFile::Floats floats{};
    std::copy_n(values.begin(), PatternFile::kValues, floats.begin());
    const PatternFile::Outcome outcome = PatternFile::Load(path, floats);
    if (outcome == PatternFile::Outcome::ReadError) {
        DataExchange::ShowMessage(this, QString::fromLatin1(PatternFile::kReadError) + QStringLiteral("\n\n") + path,
                                  DataExchange::Icon::Critical);
        return;
    }
    std::copy(floats.begin(), floats.end(), values.begin());
    // The edits must show the loaded values, or the next commit would write their old text over
    // them.
    ShowRows();
    if (outcome == PatternFile::Outcome::ArchiveError)
        DataExchange::ShowMessage(this, QString::fromLatin1(PatternFile::kEndOfFile) + QStringLiteral("\n\n") + path,
                                  DataExchange::Icon::Critical);
}
