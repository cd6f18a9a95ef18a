#pragma once
// Pure rules of the playlist and the title search.

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

// The file-name part of a path: after the last '/' (on Windows builds the last '\' or ':');
// the whole path when it holds no separator.
QString titleFromPath(const QString &path);

// The selection after row `removed` was deleted and `countAfter` rows remain:
// the row that moved up into its place, else the new last row, else -1.
int selectionAfterRemove(int removed, int countAfter);

// The first row whose whole title equals text, letter case ignored (all letters); -1 if none.
int findTitle(const QStringList &titles, const QString &text);

// Upper-cases a to z only; every other character is kept as it is.
QString upcaseitem(const QString &text);

// Titles (in playlist order, one entry per matching row) that contain text, compared through
// upcaseitem. An empty text gives an empty list. A long list is scanned on Qt's global thread
// pool while the calling thread waits; titles must not change until this returns.
QStringList filterTitles(const QStringList &titles, const QString &text);

// Type-ahead selection of a list: typed characters build a prefix that restarts after
// 500 ms of quiet; Backspace removes the last character.
class TypeAhead {
public:
    static constexpr qint64 kRestartMs = 500;
    // Returns the row to select, or `current` when no title starts with the prefix.
    // nowMs is a monotonic clock in milliseconds.
    int typed(const QStringList &titles, QChar ch, int current, qint64 nowMs);
    // Returns the row to select after Backspace: row 0 when the prefix became empty.
    int backspace(const QStringList &titles, int current, qint64 nowMs);
    const QString &prefix() const { return m_prefix; }

private:
    int match(const QStringList &titles, int current) const;
    QString m_prefix;
    qint64 m_lastMs = -1;
};
