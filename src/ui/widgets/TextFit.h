#pragma once
// Titles drawn in a row are clipped at its edge, but Qt shapes the whole string before
// clipping: a title of megabytes would hold the window for seconds at every repaint.

#include <QString>

class QFontMetrics;

// `text` itself when short; otherwise a prefix that reaches well past `width` pixels, so that
// what shows in the row (clipped or elided) is the same as for the whole text.
QString visibleText(const QString &text, const QFontMetrics &metrics, int width);
