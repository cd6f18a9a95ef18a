#pragma once
// The window fonts. "Tahoma" and "MS Sans Serif" are not part of a usual Linux font set; where
// the Wine fonts are installed (Debian: fonts-wine) their files are registered with the
// application, so the windows get metric-compatible faces instead of whatever fontconfig picks.
// A family that is not installed is asked for by its metric-compatible stand-in ("Arial":
// Liberation Sans), so that no search for a substitute runs while the windows are built.

#include <QFont>

// Reads the system's font configuration on a thread while the application starts; the first
// registerWindowFonts() waits for it. Call at most once, first thing in main.
void beginFontStart();

// Registers the fonts once per process; later calls do nothing.
void registerWindowFonts();

// family at pointSize, regular.
QFont windowFont(const QString &family, int pointSize);
// The same for a window drawn at scale (its device pixel ratio). A face with bitmap strikes
// only would be drawn at the strike's pixel size, not scaled: where the scale is not 1 a
// scalable face of like metrics stands in for it.
QFont windowFont(const QString &family, int pointSize, qreal scale);
