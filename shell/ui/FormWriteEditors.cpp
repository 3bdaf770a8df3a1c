/*
 * Joins the hot text dialog to the writes' block editors: EditWords is registered as its data
 * editor, shows the prepared words in a modal editor and hands back the edited ones.
 */
#include "shell/ui/FormWriteEditors.h"

#include "forms/ui/CHotTextPropDlg.h"
#include "writes/ui/CCoilsDlg.h"
#include "writes/ui/CRegsDlg.h"

namespace {

// Returns nullopt on Cancel, which the caller can tell apart from an accepted list.
std::optional<std::vector<uint16_t>> EditWords(QWidget* parent, bool registers, uint32_t start,
                                               const std::vector<uint16_t>& words)
{
    std::vector<uint32_t> preset;
    preset.reserve(words.size());
    for (uint16_t word : words)
        preset.push_back(registers ? word : (word != 0 ? 1u : 0u));
    std::vector<uint32_t> edited;
    if (registers) {
        CRegsDlg editor(QObject::tr("Write Register Values"), start, BlockWrite::RowMode::Unsigned, preset, parent);
        if (editor.exec() != QDialog::Accepted)
            return std::nullopt;
        edited = editor.Values();
    } else {
        CCoilsDlg editor(QObject::tr("Write Coil Values"), start, preset, parent);
        if (editor.exec() != QDialog::Accepted)
            return std::nullopt;
        edited = editor.Values();
    }
    // The length stays that of words: extra edited values are dropped, and places without one stay
    // 0.
    std::vector<uint16_t> result(words.size());
    for (size_t i = 0; i < result.size() && i < edited.size(); ++i)
        result[i] = registers ? static_cast<uint16_t>(edited[i]) : (edited[i] != 0 ? 1 : 0);
    return result;
}

} // namespace

void InstallFormWriteEditors()
{
    CHotTextPropDlg::SetDataEditor(&EditWords);
}
