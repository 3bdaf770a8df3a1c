#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>

class QGridLayout;
class QLabel;
class QScrollBar;

// What the three block editors share: the "Address:" and "Length:" header,
// eight rows of which the subclass makes the value controls, the scroll bar
// (1039) over the entries, "&Update" and "&Cancel". A row whose edit had the
// focus is checked before the rows scroll and before "&Update" closes.
class CBlockEditor : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kRows = 8;
    static constexpr int kFirstRowLabel = 1007;
    static constexpr int kScrollBar = 1039;
    static constexpr int kFirstRowControl = 1051;

    // Pattern file names for "From File"/"To File": a test replaces the file
    // dialogs. save: the save dialog. Empty: cancelled.
    using FileChooser = std::function<QString(QWidget* parent, bool save)>;
    static FileChooser SetFileChooser(FileChooser chooser);
    // A register pattern the next register editor loads as soon as it is
    // shown, as if chosen with "From File" (a pattern opened from the desktop).
    // Empty: none; an editor without pattern buttons leaves it for the caller
    // to clear.
    static void SetPendingPattern(const QString& path);

    int Offset() const { return offset; }
    int Entries() const { return entries; }

    void accept() override;

protected:
    // idAddress/idLength: the header labels' ids; start and length as shown.
    CBlockEditor(int idd, const QString& caption, int idAddress, int idLength, uint32_t start, int length, int entries,
                 QWidget* parent);

    // Adds the row's value control(s) in columns 1.. of the row grid.
    QGridLayout* RowGrid() const { return rows; }
    // Adds the register editors' "From File" and "To File" buttons below the rows.
    static constexpr int kFromFile = 1025;
    static constexpr int kToFile = 1026;
    void AddPatternButtons(const std::function<void()>& fromFile, const std::function<void()>& toFile);
    // Finishes the layout; called at the end of the subclass's constructor.
    void Finish();

    // Shows entries offset .. offset + 7 (hiding rows past the end).
    void ShowRows();
    virtual void ShowRow(int row, int entry) = 0;
    virtual void HideRow(int row, bool hidden) = 0;
    // Checks the row that last had the focus; false keeps the dialog as it is.
    virtual bool CommitFocusedRow() { return true; }
    // The point address a row label shows for entry.
    virtual uint32_t RowAddress(int entry) const { return start + static_cast<uint32_t>(entry); }

    QString ChooseFile(bool save);
    static QString& PendingPattern();

    uint32_t start;

private:
    void Scrolled(int value);

    // The pending pattern this editor took, answered by the next open choice.
    QString presetPattern;

    int entries;
    int offset = 0;
    QGridLayout* rows = nullptr;
    QGridLayout* outer = nullptr;
    std::array<QLabel*, kRows> labels{};
    QScrollBar* scroll = nullptr;
    bool scrolling = false;
};
