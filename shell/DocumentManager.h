#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class CAppCore;
class CKestrov64Doc;
class ProfileStore;

// File New, Open and Save without the windows: the untitled names, the form
// flag that says what New and Open make next, the document file and its
// messages, and the recent-file list they keep. The frame gives each result
// its window.
class DocumentManager
{
public:
    DocumentManager(CAppCore& core, ProfileStore& profile) : core_(core), profile_(profile) {}

    // What the next New or Open makes: a custom form or a scan window.
    void SetFormMode(bool form);
    bool FormMode() const;

    // An empty document titled "Kestrov64<n>", n counting from 1 per run.
    std::unique_ptr<CKestrov64Doc> New();

    struct Opened
    {
        std::unique_ptr<CKestrov64Doc> doc; // null when the file could not be read
        QString path;                       // absolute
        QString message;                    // what to tell the user when doc is null
    };
    // Reads path; a read file goes to the top of the recent list. The file
    // does not say whether it is a form; formWhenItems: one that holds form
    // items opens as a form (a file opened from the desktop), else the
    // application's custom-form flag decides, as File > Open does.
    Opened Open(const QString& path, bool formWhenItems = false);

    struct Saved
    {
        bool ok = false;
        QString path;    // where the document now lives (absolute when it moved)
        QString message; // what to tell the user when not ok
    };
    // Writes doc to path (atomic and checked). A document that moved takes the
    // new file's name as its title; the saved file goes to the top of the
    // recent list. currentPath is where it lived, empty when never saved.
    Saved Save(CKestrov64Doc& doc, const QString& currentPath, const QString& path);

    // Where Save As starts: the current file, else the document's title.
    static QString SaveSuggestion(const CKestrov64Doc& doc, const QString& currentPath);
    // The same file, however it is named.
    static bool SameFile(const QString& a, const QString& b);

    // "Save changes to <title>?"
    static QString SavePromptText(const CKestrov64Doc& doc);

private:
    CAppCore& core_;
    ProfileStore& profile_;
    int untitledCount_ = 0;
};
