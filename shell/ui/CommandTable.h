#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// What the enabling of the frame's commands depends on, gathered once per
// update from the active window, its document and the application core.
struct UiState
{
    bool haveDoc = false;      // a window is active
    bool scanDoc = false;      // ... and shows a scan document, not a form
    bool haveScanView = false; // ... whose scan view exists
    bool formShown = false;    // the active window shows a custom form
    bool canLock = false;
    bool canUnLock = false;
    bool canPrint = false; // a form, or a scan document with something to print
    bool wide32 = false;   // the scan document's connection is a 32-bit wide mode
    bool canWrite = false; // the scan document's connection is open
    bool captureOn = false;
    int32_t showTraffic = 0;
    int32_t hexAddresses = 0;
    int32_t displayFormat = 0;
    bool noConnections = true;
    int32_t autoStartEnabled = 0;
    bool anyDocuments = false; // the application has at least one document
    bool statusBarShown = true;
};

// One command of the main frame: the menus and bars place it by id, and every
// update sets it from the state. A rule left empty leaves that property alone
// (an action is enabled and visible until a rule says otherwise); a command
// with a checked rule is checkable.
struct CommandRow
{
    using Rule = std::function<bool(const UiState&)>;

    int id = 0;
    QString text;
    std::function<void()> handler; // empty: nothing runs (a command that never enables)
    Rule enabled;
    Rule checked;
    Rule visible;
    QKeySequence shortcut;
    // The frame holds the action too, so that its key works while the bars and
    // menus that show it are hidden.
    bool keyOnFrame = false;
    QIcon icon;
    QString tip; // tool tip and status tip
};

// Rules that several commands share.
namespace CommandRules {
inline bool Never(const UiState&)
{
    return false;
}
inline bool HaveDoc(const UiState& s)
{
    return s.haveDoc;
}
inline bool ScanDoc(const UiState& s)
{
    return s.scanDoc;
}
inline bool CanWrite(const UiState& s)
{
    return s.canWrite;
}
inline bool CanPrint(const UiState& s)
{
    return s.canPrint;
}
} // namespace CommandRules
