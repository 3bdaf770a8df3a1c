#pragma once

class QString;

// Renders the main window in every display format, the traffic mode and each
// dialog to PNG files in dir (--screenshots). Returns the number written.
int WriteScreenshots(const QString& dir);
