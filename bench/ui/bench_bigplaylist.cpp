// Big playlists: a save of many distinct files, one removal, one search key and the memory
// after Clear Playlist. Each figure is a ratio to a reference timed in the same run, so the
// machine's speed cancels out.

#include "Windows4.h"
#include "audio_testing.h"
#include "rules.h"
#include "Timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>

#include <mpg123.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

void ratioRow(const char *what, double value, double reference, const char *unit, double bar)
{
    const double ratio = value / reference;
    std::printf("%-66s %10.2f %s  ref %10.2f %s  ratio %8.3f (bar <= %g) %s\n", what, value, unit,
                reference, unit, ratio, bar, ratio <= bar ? "ok" : "OVER");
}

double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

QStringList titlesOf(int n)
{
    QStringList t;
    t.reserve(n);
    for (int i = 0; i < n; ++i)
        t.append(QStringLiteral("Artist %1 - Track %2").arg(i % 13).arg(i));
    return t;
}

QStringList pathsOf(int n)
{
    QStringList p;
    p.reserve(n);
    for (int i = 0; i < n; ++i)
        p.append(QStringLiteral("/home/ana/Music/Collection %1/Artist %2 - Track %3.mp3").arg(i % 97).arg(i % 13).arg(i));
    return p;
}

void fill(const QStringList &titles, const QStringList &paths)
{
    Form1->Button1Click();
    Form1->player->playlist().appendRows(titles, paths);
    QApplication::processEvents();
}

// What a save cost per row before: a decoder made, the file opened, its length read, all let go.
double referenceProbeUs(const QStringList &paths)
{
    mpg123_init();
    std::vector<double> runs;
    for (int r = 0; r < 3; ++r) {
        QElapsedTimer t;
        t.start();
        long sum = 0;
        for (const QString &path : paths) {
            mpg123_handle *h = mpg123_new(nullptr, nullptr);
            mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
            if (mpg123_open(h, QFile::encodeName(path).constData()) == MPG123_OK)
                sum += long(mpg123_length(h));
            mpg123_close(h);
            mpg123_delete(h);
        }
        runs.push_back(t.nsecsElapsed() / 1e3 / double(paths.size()));
        if (sum <= 0)
            std::printf("(reference: no lengths)\n");
    }
    return medianOf(runs);
}

void saveFigures(const QString &tmp)
{
    // Distinct names for one song, so that every row is measured and the file stays cached.
    const int n = 20000;
    // A copy beside the links: a hard link cannot cross file systems.
    const QString song = tmp + QStringLiteral("/song.mp3");
    QFile::copy(Windows4::fixture(QStringLiteral("cbr44s.mp3")), song);
    QStringList paths, titles;
    for (int i = 0; i < n; ++i) {
        const QString link = tmp + QStringLiteral("/link%1.mp3").arg(i);
        if (::link(QFile::encodeName(song).constData(), QFile::encodeName(link).constData()) != 0) {
            std::printf("(cannot link %s)\n", qPrintable(link));
            return;
        }
        paths.append(link);
        titles.append(QStringLiteral("link%1.mp3").arg(i));
    }
    const double reference = referenceProbeUs(paths);
    fill(titles, paths);
    const QString saved = tmp + QStringLiteral("/saved.m3u");
    const double first = medianMs(3, [] { twAudioForgetLengths(); }, [&] { Form1->writePlaylist(saved); }) * 1e3 / n;
    const double again = medianMs(3, [] {}, [&] { Form1->writePlaylist(saved); }) * 1e3 / n;
    ratioRow("save of 20 000 distinct files, per row, vs new+open+length+close", first, reference, "us", 0.6);
    ratioRow("save again (lengths remembered), per row, vs new+open+length+close", again, reference, "us", 0.25);
    Form1->Button1Click();
    for (const QString &p : paths)
        QFile::remove(p);
}

// One Delete of a middle row with the list shown.
double removalUs(int rows)
{
    fill(titlesOf(rows), pathsOf(rows));
    const double us = 1e3 * medianMs(
        21, [rows] { Form1->lbPlaylist->setItemIndex(Form1->lbPlaylist->items().count() / 2); },
        [] { Form1->removeSong(); });
    Form1->Button1Click();
    return us;
}

void removalFigures()
{
    const double small = removalUs(1000);
    const double big = removalUs(1000000);
    ratioRow("one removal at 1 000 000 rows vs at 1 000 rows", big, small, "us", 20);
}

void searchFigures()
{
    const int n = 1000000;
    const QStringList titles = titlesOf(n);
    fill(titles, pathsOf(n));
    // Every title holds "tra": each key lists all of them.
    const QStringList keys{"t", "tr", "tra"};
    std::vector<double> alone;
    for (int r = 0; r < 3; ++r) {
        for (const QString &k : keys) {
            QElapsedTimer t;
            t.start();
            const QStringList found = filterTitles(Form1->lbPlaylist->items().texts(), k);
            alone.push_back(t.nsecsElapsed() / 1e3);
            if (found.size() != n)
                std::printf("(filter found %lld)\n", qlonglong(found.size()));
        }
    }
    Jump->open();
    std::vector<double> typed;
    for (int r = 0; r < 3; ++r) {
        for (const QString &k : keys) {
            QElapsedTimer t;
            t.start();
            Jump->search->setText(k);
            QApplication::processEvents();
            typed.push_back(t.nsecsElapsed() / 1e3);
        }
        Jump->search->clear();
        QApplication::processEvents();
    }
    ratioRow("Jump search, one key at 1 000 000 rows (all match) vs filterTitles", medianOf(typed) / 1e3,
             medianOf(alone) / 1e3, "ms", 1.5);
    Jump->Button2Click();
    Form1->Button1Click();
}

// Opened from a file, as a user appends one, then cleared.
void memoryFigures(const QString &tmp)
{
    QApplication::processEvents();
    const double before = residentMb();
    // Written a little at a time, so that making the file leaves nothing on the heap.
    const QString list = tmp + QStringLiteral("/big.m3u");
    {
        QFile f(list);
        if (!f.open(QIODevice::WriteOnly))
            std::printf("(cannot write %s)\n", qPrintable(list));
        f.write("#EXTM3U\r\n");
        for (int i = 0; i < 1000000; ++i)
            f.write(QStringLiteral("#EXTINF:215,Artist %1 - Track %2\r\n/home/ana/Music/Collection %3/Artist %1 - Track %2.mp3\r\n")
                        .arg(i % 13).arg(i).arg(i % 97).toUtf8());
    }
    Form1->loadPlaylist(list);
    QApplication::processEvents();
    const double full = residentMb();
    Form1->Button1Click();
    QApplication::processEvents();
    const double after = residentMb();
    QFile::remove(list);
    std::printf("(resident: %.1f MB empty, %.1f MB with 1 000 000 rows opened, %.1f MB after Clear)\n", before,
                full, after);
    std::printf("%-66s %10.1f MB  (bar <= 20 MB) %s\n", "resident memory after 1 000 000 rows and Clear, above empty",
                after - before, after - before <= 20 ? "ok" : "OVER");
}

} // namespace

void bigPlaylistFigures(const QString &tmp)
{
    Windows4 w;
    Form1->show();
    QApplication::processEvents();
    memoryFigures(tmp);
    saveFigures(tmp);
    removalFigures();
    searchFigures();
}
