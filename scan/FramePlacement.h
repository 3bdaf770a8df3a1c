#pragma once

#include <QRect>

#include <cstdint>

// Where the document's window stood, as the document file keeps it; the
// window applies it when it opens and records it before a save.
class FramePlacement
{
public:
    int32_t Minimized() const { return minimized_; }
    void SetMinimized(int32_t minimized) { minimized_ = minimized; }
    int32_t Maximized() const { return maximized_; }
    void SetMaximized(int32_t maximized) { maximized_ = maximized; }
    // The normal (not minimized, not maximized) frame.
    const QRect& Rect() const { return rect_; }
    void SetRect(const QRect& rect) { rect_ = rect; }
    // The file it was loaded from had a placement (older ones have none).
    bool Loaded() const { return loaded_; }
    void SetLoaded(bool loaded) { loaded_ = loaded; }

private:
    int32_t minimized_ = 0;
    int32_t maximized_ = 0;
    QRect rect_;
    bool loaded_ = false;
};
