// Headers most of the windows' units read; precompiled once for the library (TW_PCH).
#include <QtCore/QtCore>
#include <QtGui/QtGui>
#include <QtWidgets/QtWidgets>
