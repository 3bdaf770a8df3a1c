#pragma once

#include <QProxyStyle>

class QToolBar;

// The main window's tool bars as the application style paints them, in
// pieces. Qt's raster engine hands any blend of more than about 96 spans to
// its thread pool and waits for it; the bevel lines across a tool bar are one
// span per pixel, so a wide bar is painted with threads: the first paint
// starts the pool's threads, and on a loaded machine waits for them to be
// scheduled. Painted in bands shorter than that, the same pixels come from
// the painting thread alone.
class ToolBarStyle : public QProxyStyle
{
public:
    // Bands of at most this many device pixels along the bar.
    static constexpr int kBandDevicePixels = 64;

    // The one instance, over the application's style, living as long as the
    // application (tool bars may be destroyed after their window's members).
    static ToolBarStyle* Shared();
    static void Apply(QToolBar* bar);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

private:
    explicit ToolBarStyle(const QString& baseKey);
};
