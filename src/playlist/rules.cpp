#include "rules.h"

#include <QStringView>
#include <QThread>
#include <QVarLengthArray>
#include <QtAlgorithms>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// The search text prepared once per keystroke. A title character t passes through upcaseitem to
// the needle character N exactly when (t | mask) == target: for N in A..Z, mask 0x20 and target
// N's lower case (t is N or its lower case); for anything else, mask 0 and target N.
struct Needle {
    explicit Needle(const QString &text)
    {
        for (const QChar ch : text) {
            const char16_t up = upcase(ch.unicode());
            const bool letter = up >= u'A' && up <= u'Z';
            mask.append(letter ? 0x20 : 0);
            target.append(letter ? char16_t(up | 0x20) : up);
        }
    }
    QVarLengthArray<char16_t, 32> mask;
    QVarLengthArray<char16_t, 32> target;
};

// Whether the needle occurs in the title passed through upcaseitem. Runs once per title per
// keystroke, so it compares in place and looks for the first character eight at a time.
bool containsUpcased(QStringView title, const Needle &needle)
{
    const qsizetype n = needle.target.size();
    if (n > title.size())
        return false;
    const char16_t *h = title.utf16();
    const char16_t *mask = needle.mask.constData();
    const char16_t *target = needle.target.constData();
    const auto restMatches = [&](qsizetype at) {
        for (qsizetype k = 1; k < n; ++k) {
            if (char16_t(h[at + k] | mask[k]) != target[k])
                return false;
        }
        return true;
    };
    const qsizetype last = title.size() - n; // the last place the needle can start
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i vmask = _mm_set1_epi16(short(mask[0]));
    const __m128i vtarget = _mm_set1_epi16(short(target[0]));
    for (; i + 7 <= last; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i));
        uint bits = uint(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(v, vmask), vtarget)));
        while (bits) {
            const uint at = qCountTrailingZeroBits(bits) / 2;
            if (restMatches(i + at))
                return true;
            bits &= ~(3u << (2 * at));
        }
    }
#endif
    for (; i <= last; ++i) {
        if (char16_t(h[i] | mask[0]) == target[0] && restMatches(i))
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
    if (text.isEmpty())
        return {};
    const Needle needle(text);
    const auto scan = [&](qsizetype from, qsizetype to, QStringList &found) {
        for (qsizetype i = from; i < to; ++i) {
            if (containsUpcased(titles.at(i), needle))
                found.append(titles.at(i));
        }
    };
    // A long playlist is cut into one run of rows per core, scanned on Qt's thread pool; the
    // runs' finds come back in run order and are joined in playlist order. The scan only reads,
    // so the pool's threads share the titles as they are.
    constexpr qsizetype kRowsPerRun = 50000;
    const qsizetype n = titles.size();
    const qsizetype parts =
        std::min<qsizetype>(std::max(1, QThread::idealThreadCount()), (n + kRowsPerRun - 1) / kRowsPerRun);
    if (parts <= 1) {
        QStringList found;
        scan(0, n, found);
        return found;
    }
    QList<std::pair<qsizetype, qsizetype>> runs;
    for (qsizetype k = 0; k < parts; ++k)
        runs.append({n * k / parts, n * (k + 1) / parts});
    QList<QStringList> found = QtConcurrent::blockingMapped<QList<QStringList>>(
        runs, [&scan](const std::pair<qsizetype, qsizetype> &run) {
            QStringList part;
            scan(run.first, run.second, part);
            return part;
        });
    qsizetype total = 0;
    for (const QStringList &part : found)
        total += part.size();
    QStringList all = std::move(found[0]);
    all.reserve(total);
    for (qsizetype k = 1; k < found.size(); ++k)
        all.append(found.at(k));
    return all;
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
    // Shortens the prefix even after a pause (only a typed character starts afresh), and
    // restarts the pause so a character typed right after it extends what is left.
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
