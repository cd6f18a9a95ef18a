// Times the main window's playlist operations on large playlists, a save that measures real
// songs, and the silence between two songs of the automatic advance as the device received it.
// Each figure is the median of several runs after a warm-up, printed next to its bar.

#include "Windows4.h"
#include "DeviceGaps.h"
#include "ScrollBar.h"
#include "Timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

QStringList manyPaths(int n)
{
    QStringList paths;
    paths.reserve(n);
    for (int i = 0; i < n; ++i)
        paths.append(QStringLiteral("/home/ana/Music/Collection %1/Artist %2 - Song %3.mp3").arg(i % 97).arg(i % 13).arg(i));
    return paths;
}

void report(const char *what, double ms, double bar)
{
    std::printf("%-58s %9.1f ms   (bar %6.0f ms) %s\n", what, ms, bar, ms < bar ? "ok" : "OVER");
}

void playlistFigures(const QString &tmp)
{
    Windows4 w;
    Form1->show();
    QApplication::processEvents();

    const QStringList tenThousand = manyPaths(10000);
    report("add 10 000 files in one multi-select",
           medianMs(5, [] { Form1->Button1Click(); },
                    [&] {
                        w.boxes.fileRuns.enqueue(tenThousand);
                        Form1->btnAddClick();
                    }),
           100);

    const QStringList hundredThousand = manyPaths(100000);
    report("\"Clear Playlist\" on 100 000 rows",
           medianMs(5,
                    [&] {
                        Form1->Button1Click();
                        Form1->OpendlgSong1.files = hundredThousand;
                        Form1->addSongs();
                        Form1->lbPlaylist->setItemIndex(50000);
                    },
                    [] { Form1->Button1Click(); }),
           100);

    // A 100 000-entry playlist file, about 10 MB, opened into the visible list.
    Form1->Button1Click();
    Form1->OpendlgSong1.files = hundredThousand;
    Form1->addSongs();
    QByteArray text = "#EXTM3U\r\n";
    for (int i = 0; i < hundredThousand.size(); ++i)
        text += "#EXTINF:215,Artist " + QByteArray::number(i % 13) + " - A rather long song title number "
                + QByteArray::number(i) + "\r\n" + hundredThousand.at(i).toUtf8() + "\r\n";
    const QString big = tmp + QStringLiteral("/big.m3u");
    QFile f(big);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    f.close();
    std::printf("(playlist file: %.1f MB)\n", text.size() / 1e6);
    report("open a 100 000-entry playlist into the visible list",
           medianMs(5, [] { Form1->Button1Click(); }, [&] { Form1->loadPlaylist(big); }), 300);

    // Saving 1 000 real songs, each measured with songSeconds.
    QStringList songs;
    const QStringList names{"short1.mp3", "cbr44s.mp3", "vbr_xing.mp3", "mono22.mp3", "len2_5.mp3"};
    for (int i = 0; i < 1000; ++i)
        songs.append(Windows4::fixture(names.at(i % names.size())));
    Form1->Button1Click();
    Form1->OpendlgSong1.files = songs;
    Form1->addSongs();
    const QString saved = tmp + QStringLiteral("/saved.m3u");
    report("save 1 000 real songs (warm)", medianMs(5, [] {}, [&] { Form1->writePlaylist(saved); }), 500);
}


// Plays 21 short songs (20 transitions) with the given delay between songs and returns the
// silent stretches the device received between them; seamless transitions leave none. Sets
// finished when the last song was reached.
QList<double> transitionGaps(const QString &tmp, int delaySeconds, bool &finished)
{
    const QString out = tmp + QStringLiteral("/device%1.raw").arg(delaySeconds);
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(out));
    {
        Windows4 w;
        QStringList titles, paths;
        for (int i = 0; i < 21; ++i) {
            titles.append(QStringLiteral("s%1").arg(i));
            paths.append(Windows4::fixture(QStringLiteral("short%1.mp3").arg(i % 5 + 1)));
        }
        Windows4::setPlaylist(titles, paths);
        Form1->sbdelay->setValue(delaySeconds);
        Form1->lbPlaylist->setItemIndex(0);
        Form1->playSelected();
        QElapsedTimer t;
        t.start();
        while (!(currentSong == 20 && BASS_ChannelIsActive(songStream) == BASS_ACTIVE_STOPPED)
               && t.elapsed() < 120000)
            QTest::qWait(20);
        finished = currentSong == 20;
        QTest::qWait(300); // the last buffer reaches the file
        Form1->btnStopClick();
    } // the device closes here and the file is complete
    QFile f(out);
    f.open(QIODevice::ReadOnly);
    return silencesMs(f.readAll());
}

void gapFigures(const QString &tmp)
{
    bool finished = false;
    const QList<double> gaps0 = transitionGaps(tmp, 0, finished);
    double worst = 0;
    for (double g : gaps0)
        worst = std::max(worst, g);
    // A gap under 4.5 ms is not told from the tones' own zero crossings: it counts as none.
    std::printf("(%zu of 20 transitions with a gap over 4.5 ms, delay 0; largest %.1f ms)\n",
                std::size_t(gaps0.size()), worst);
    report("worst gap between two songs, delay 0", finished ? worst : 1e9, 50);

    // With a delay of 1 s the silence should last 1 s.
    const QList<double> gaps1 = transitionGaps(tmp, 1, finished);
    double off = 0;
    for (double g : gaps1)
        off = std::max(off, std::abs(g - 1000.0));
    std::printf("(%zu gaps between 21 songs, delay 1 s; farthest from 1000 ms by %.1f ms)\n",
                std::size_t(gaps1.size()), off);
    report("worst error of the 1 s delay between songs", finished && gaps1.size() == 20 ? off : 1e9, 50);
}

} // namespace

void bigPlaylistFigures(const QString &tmp); // bench_bigplaylist.cpp

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    bigPlaylistFigures(tmp.path()); // first: its memory figure wants a fresh process
    playlistFigures(tmp.path());
    gapFigures(tmp.path());
    return 0;
}
