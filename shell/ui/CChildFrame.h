#pragma once

#include <QMdiSubWindow>
#include <QString>

#include <functional>
#include <memory>

class CCustomView;
class CKestrov64Doc;
class CKestrov64View;
class CPointView;
class QLabel;
class QSplitter;

// The frame of one document window. A scan document gets a vertical splitter
// with the definition pane above the data view, each half the height. The
// frame owns its document: the document lives exactly as long as its window.
class CChildFrame : public QMdiSubWindow
{
    Q_OBJECT

public:
    // Asked before a modified document closes: true when the window may close
    // (saved, or the user chose not to), false to keep it open.
    using CloseGuard = std::function<bool(CChildFrame*)>;

    CChildFrame(std::unique_ptr<CKestrov64Doc> document, QWidget* parent = nullptr);
    ~CChildFrame() override;

    CKestrov64Doc* Document() const { return doc.get(); }
    CKestrov64View* ScanView() const { return scanView; }
    CPointView* PointView() const { return pointView; }
    QSplitter* Splitter() const { return splitter; }
    CCustomView* FormView() const { return formView; } // a form's window, else none

    QString path; // file of the document; empty until saved
    // The document's modified state; the window mirrors it.
    bool IsModified() const;
    void SetModified(bool value = true);

    void SetCloseGuard(CloseGuard guard) { closeGuard = std::move(guard); }

    // Stores the window placement into the document before a save.
    void StorePlacement();
    // Puts the window where the document file says, once it is in the area.
    void ApplyPlacement();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<CKestrov64Doc> doc;
    QSplitter* splitter = nullptr;
    CPointView* pointView = nullptr;
    CKestrov64View* scanView = nullptr;
    CCustomView* formView = nullptr;
    QLabel* paceNote = nullptr; // a form's real poll interval, when it falls short
    CloseGuard closeGuard;
    bool placed = false; // moves and resizes count as edits only after the first show
};
