#include "rules.h"

#include <QStringView>

QString titleFromPath(const QString &path)
{
#ifdef Q_OS_WIN
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char(':')));
#else
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
#endif
    return cut < 0 ? path : path.mid(cut + 1);
}

int selectionAfterRemove(int removed, int countAfter)
{
    // With no selection nothing was deleted, and the rule keeps -1.
    if (removed < 0)
        return -1;
    return removed > countAfter - 1 ? removed - 1 : removed;
}

int findTitle(const QStringList &titles, const QString &text)
{
    for (qsizetype i = 0; i < titles.size(); ++i) {
        if (QString::compare(titles.at(i), text, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

namespace {

inline char16_t upcase(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

// Whether upNeedle (already through upcaseitem) occurs in hay passed through upcaseitem,
// without building an upper-cased copy of hay: this runs once per title per keystroke.
bool containsUpcased(QStringView hay, QStringView upNeedle)
{
    const qsizetype n = upNeedle.size();
    if (n > hay.size())
        return false;
    const char16_t *h = hay.utf16();
    const char16_t *nd = upNeedle.utf16();
    const char16_t first = nd[0];
    const qsizetype last = hay.size() - n;
    for (qsizetype i = 0; i <= last; ++i) {
        if (upcase(h[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < n && upcase(h[i + k]) == nd[k])
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

} // namespace

QString upcaseitem(const QString &text)
{
    QString out = text;
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < out.size(); ++i)
        d[i] = upcase(d[i]);
    return out;
}

QStringList filterTitles(const QStringList &titles, const QString &text)
{
    QStringList found;
    if (text.isEmpty())
        return found;
    const QString needle = upcaseitem(text);
    for (const QString &title : titles) {
        if (containsUpcased(title, needle))
            found.append(title);
    }
    return found;
}

int TypeAhead::typed(const QStringList &titles, QChar ch, int current, qint64 nowMs)
{
    if (m_lastMs < 0 || nowMs - m_lastMs >= kRestartMs)
        m_prefix.clear();
    m_lastMs = nowMs;
    m_prefix.append(ch);
    return match(titles, current);
}

int TypeAhead::backspace(const QStringList &titles, int current, qint64 nowMs)
{
    // Backspace counts as typing: after a pause it starts from an empty prefix.
    if (m_lastMs < 0 || nowMs - m_lastMs >= kRestartMs)
        m_prefix.clear();
    m_lastMs = nowMs;
    m_prefix.chop(1);
    if (m_prefix.isEmpty())
        return titles.isEmpty() ? -1 : 0;
    return match(titles, current);
}

int TypeAhead::match(const QStringList &titles, int current) const
{
    for (qsizetype i = 0; i < titles.size(); ++i) {
        if (titles.at(i).startsWith(m_prefix, Qt::CaseInsensitive))
            return int(i);
    }
    return current;
}
