#pragma once

class QString;
class QWidget;

// Pictures of every item property dialog and its sub-dialogs as they open on
// a sample item, written to dir as PNG files (part of --screenshots).
// Returns the number written.
int WriteItemPropertyScreenshots(QWidget* parent, const QString& dir);
