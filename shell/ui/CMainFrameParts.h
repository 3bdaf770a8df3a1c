#pragma once

// What the main frame's source files share inside the frame.

#include "shell/ui/CMainFrame.h"

#include <QString>

namespace MainFrameParts {

inline const QString kAppTitle = QStringLiteral("Kestrov64");

// A failed save's message: the fixed text, then the path and the system's reason.
inline QString WithDetail(const QString& text, const QString& detail)
{
    return detail.isEmpty() ? text : text + QStringLiteral("\n\n") + detail;
}

// The file dialog and save question the tests put in place, else empty.
inline CMainFrame::FileChooser& Chooser()
{
    static CMainFrame::FileChooser chooser;
    return chooser;
}

inline CMainFrame::SavePrompt& Prompt()
{
    static CMainFrame::SavePrompt prompt;
    return prompt;
}

} // namespace MainFrameParts
