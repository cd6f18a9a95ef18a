#include "TextFit.h"

#include <QFontMetrics>

#include <algorithm>

QString visibleText(const QString &text, const QFontMetrics &metrics, int width)
{
    constexpr qsizetype kShort = 1024; // cheap enough to shape whole
    // Past this many characters only zero-width ones could still be short of the row's end.
    constexpr qsizetype kLongest = 65536;
    if (text.size() <= kShort)
        return text;
    // Twice the width and more: the cut, and any shaping it disturbs, lies outside the row.
    const int reach = 2 * std::max(width, 0) + 64;
    for (qsizetype n = kShort; n < text.size(); n *= 2) {
        qsizetype cut = std::min(n, kLongest);
        if (text.at(cut - 1).isHighSurrogate())
            ++cut;
        QString part = text.left(cut);
        if (cut >= kLongest || metrics.horizontalAdvance(part) > reach)
            return part;
    }
    return text;
}
