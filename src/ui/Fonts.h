#pragma once
// The window fonts. "Tahoma" and "MS Sans Serif" are not part of a usual Linux font set; where
// the Wine fonts are installed (Debian: fonts-wine) their files are registered with the
// application, so the windows get metric-compatible faces instead of whatever fontconfig picks.
// "Arial" needs nothing here: fontconfig maps it to Liberation Sans.

#include <QFont>

// Registers the fonts once per process; later calls do nothing.
void registerWindowFonts();

// family at pointSize, regular.
QFont windowFont(const QString &family, int pointSize);
