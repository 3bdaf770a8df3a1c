// The main frame's commands on the active document: its definition, its
// display options, colours and font, and the counters.
#include "shell/ui/CMainFrame.h"

#include "shell/ui/CMainFrameParts.h"
#include "link/CConnect.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ui/CArrayDlg.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/FontChoice.h"

#include <QColorDialog>
#include <QFontDialog>

using namespace MainFrameParts;

// --- document commands -------------------------------------------------------

void CMainFrame::OnViewDefinition()
{
    CChildFrame* f = ActiveFrame();
    if (!f)
        return;
    // The dialog gets the connection names as its own list, gathered afresh at each call, so
    // connections made since the last one are included.
    QList<QByteArray> names;
    for (const auto& c : core.connections)
        names << c->settings.name;
    // Only a true result marks the window as modified, which leads to the question about saving
    // when it closes.
    if (CArrayDlg::Edit(this, *f->Document(), names))
        f->SetModified(true);
}

void CMainFrame::OnResetCounters()
{
    // Iterates over a copy of the list, so the loop does not depend on core.documents staying
    // unchanged during the resets.
    for (CKestrov64Doc* doc : std::vector<CKestrov64Doc*>(core.documents))
        doc->ResetCounters();
}

void CMainFrame::OnDisplayOption(int32_t DisplayDefaults::*field, int32_t value)
{
    CKestrov64Doc* doc = ActiveDocument();
    if (!doc)
        return;
    // Starts from all the current values and replaces one, so the other settings survive
    // ApplyDisplay. OnShowTraffic(1), for example, changes showTraffic alone.
    DisplayDefaults display = doc->Display().Values();
    display.*field = value;
    doc->ApplyDisplay(display);
    core.displayDefaults.*field = value; // the next new window starts with it
    // Sent last, so that views redraw from values already stored in the document.
    emit doc->updateViews(CKestrov64Doc::HintDisplay);
}

void CMainFrame::OnDisplayFormat(int format)
{
    OnDisplayOption(&DisplayDefaults::displayFormat, format);
}

void CMainFrame::OnShowTraffic(int showTraffic)
{
    OnDisplayOption(&DisplayDefaults::showTraffic, showTraffic);
}

void CMainFrame::OnHexAddresses()
{
    // Any non-zero value counts as on and is switched to 0; 0 becomes 1.
    if (const CKestrov64Doc* doc = ActiveDocument())
        OnDisplayOption(&DisplayDefaults::hexAddresses, doc->Display().HexAddresses() ? 0 : 1);
}

void CMainFrame::OnColor(int id)
{
    CChildFrame* f = ActiveFrame();
    if (!f)
        return;
    CKestrov64Doc* doc = f->Document();
    ColorRef DisplayDefaults::*field = id == ID_COLOR_BACKGROUND   ? &DisplayDefaults::background
                                       : id == ID_COLOR_FOREGROUND ? &DisplayDefaults::foreground
                                                                   : &DisplayDefaults::status;
    DisplayDefaults display = doc->Display().Values();
    const QColor chosen = QColorDialog::getColor((display.*field).ToQColor(), this);
    // A cancelled dialog returns an invalid colour; leaving here keeps both the document and the
    // defaults untouched.
    if (!chosen.isValid())
        return;
    display.*field = ColorRef::FromQColor(chosen);
    doc->ApplyDisplay(display);
    core.displayDefaults.*field = display.*field;
    // Unlike the options set through OnDisplayOption, a colour counts as an edit of the document.
    f->SetModified(true);
    emit doc->updateViews(CKestrov64Doc::HintColor);
}

void CMainFrame::OnFont()
{
    CKestrov64Doc* doc = ActiveDocument();
    if (!doc)
        return;
    // The dialog starts from the font the grid is drawn with; OK without a
    // change keeps the stored font as it is.
    const QFont initial = FontChoice::DialogFont(doc->Display().Font());
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, this, tr("Font"));
    if (!ok)
        return;
    doc->Display().SetFont(FontChoice::Chosen(doc->Display().Font(), initial, font));
    // Copies what the document now holds, not the dialog's raw answer, so new windows start with
    // the same stored font.
    core.displayDefaults.font = doc->Display().Font();
    emit doc->updateViews(CKestrov64Doc::HintFont);
}
