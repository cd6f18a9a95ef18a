// Soak run: the real windows play playlists of short songs with delay 0 while a scripted user
// presses Next, Previous, Pause, Play, Stop, seeks, double-clicks rows and opens playlists at
// random. Every 10 s it records resident memory. Passes when memory after the first minute grows
// by less than 5 MB, no box appears but those the program must show, and every start is
// accounted for: each start by the user or the advance gave a playing song or the open-failure
// message, and every song that ended by itself was followed by the next start.
//
// Usage: tw_soak [seconds=600] [seed=1]   (offscreen and the dummy audio driver are set here)

#include "Windows4.h"

#include "Guard.h"
#include "ScrollBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

const QString kOpenFailed = QStringLiteral("Eroare la deschiderea fisierului");
const QString kQuestion = QStringLiteral("Doriti sa-l salvati ca default playlist?");
const QString kMissing = QStringLiteral("/nonexistent/soak/missing.mp3");

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

QString playlistText(const QStringList &paths)
{
    QString out = QStringLiteral("#EXTM3U\r\n");
    for (const QString &p : paths)
        out += QStringLiteral("#EXTINF:1,%1\r\n%2\r\n").arg(p.section(QLatin1Char('/'), -1), p);
    return out;
}

class Soak : public QObject {
public:
    Soak(int seconds, quint32 seed, Windows4 &w) : m_seconds(seconds), m_rng(seed), m_w(w) {}

    int run()
    {
        if (!m_dir.isValid())
            return fail("no temporary folder");
        QStringList songs;
        for (const char *name : {"short1.mp3", "short2.mp3", "short3.mp3", "short4.mp3", "short5.mp3",
                                 "mono22.mp3", "mpeg25_8k.mp3", "s48.mp3", "len2_5.mp3"})
            songs << Windows4::fixture(QString::fromLatin1(name));
        for (const QString &s : songs)
            if (!QFile::exists(s))
                return fail(qPrintable(QStringLiteral("missing fixture %1").arg(s)));
        // A: every song; B: a few, and one row whose file is gone.
        writeList(QStringLiteral("a.m3u"), songs);
        writeList(QStringLiteral("b.m3u"), {songs.at(4), kMissing, songs.at(0), songs.at(6)});

        // Start as a user does: open a playlist, double-click its first row.
        openPlaylist(QStringLiteral("a.m3u"));
        Form1->lbPlaylist->setItemIndex(0);
        act("double-click", [] { Form1->lbPlaylistDblClick(); }, true);

        QTimer user, monitor, sample;
        connect(&user, &QTimer::timeout, this, [this, &user] {
            userStep();
            user.start(300 + int(m_rng.bounded(1700)));
        });
        connect(&monitor, &QTimer::timeout, this, [this] { watch(); });
        connect(&sample, &QTimer::timeout, this, [this] { record(); });
        user.start(500);
        monitor.start(50);
        sample.start(10000);
        m_clock.start();
        record();
        QTimer::singleShot(m_seconds * 1000, qApp, &QCoreApplication::quit);
        qApp->exec();
        record();
        return verdict();
    }

private:
    void writeList(const QString &name, const QStringList &paths)
    {
        QFile f(m_dir.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(playlistText(paths).toUtf8());
    }

    void openPlaylist(const QString &name)
    {
        m_w.boxes.fileRuns.enqueue({m_dir.filePath(name)});
        m_w.boxes.answers.enqueue(false);
        guarded(Form1, [] { Form1->btnPLOpenClick(); });
        ++m_opens;
    }

    // Runs one user command as the event loop would; a command that starts a song must leave a
    // new playing stream or the open-failure message for a row whose file is gone.
    // expectedError: the list index error the command must raise instead (Next and Previous
    // step from currentSong, which a cleared playlist leaves pointing past the new rows).
    template <class F>
    void act(const char *what, F &&command, bool starts, const QString &expectedError = QString())
    {
        const AudioHandle before = songStream;
        const qsizetype messages = m_w.boxes.messages().size();
        const qsizetype errors = m_w.boxes.errors().size();
        m_allowedError = expectedError;
        guarded(Form1, std::forward<F>(command));
        checkBoxes();
        m_allowedError.clear();
        ++m_actions;
        if (!starts)
            return;
        ++m_userStarts;
        if (!expectedError.isEmpty()) {
            if (m_w.boxes.errors().size() == errors + 1 && m_w.boxes.errors().last() == expectedError) {
                ++m_expectedFailures;
                return;
            }
            ++m_unaccounted;
            std::fprintf(stderr, "t=%llds: %s did not raise %s\n", secs(), what, qPrintable(expectedError));
            return;
        }
        if (songStream != 0 && songStream != before && BASS_ChannelIsActive(songStream) == BASS_ACTIVE_PLAYING) {
            seenStart();
            return;
        }
        if (songStream == 0 && m_w.boxes.messages().size() == messages + 1 && missingRowNearby()) {
            ++m_expectedFailures;
            return;
        }
        ++m_unaccounted;
        std::fprintf(stderr, "t=%llds: %s started nothing (stream %u, row %d)\n", secs(), what, songStream,
                     currentSong);
    }

    // The list index error a start of row raises, or nothing when the row exists.
    QString indexError(int row) const
    {
        if (row >= 0 && row < Form1->lbPlaylist->items().count())
            return QString();
        return QStringLiteral("List index out of bounds (%1)").arg(row);
    }

    bool missingRowNearby() const
    {
        const TextList &paths = *Form1->lbPathSong;
        for (int row : {currentSong, Form1->lbPlaylist->itemIndex()})
            if (row >= 0 && row < paths.count() && paths.at(row) == kMissing)
                return true;
        return false;
    }

    void userStep()
    {
        const int rows = Form1->lbPlaylist->items().count();
        switch (m_rng.bounded(12)) {
        case 0: case 1: case 2: {
            const bool wraps = Form1->lbPlaylist->itemIndex() >= rows - 1;
            act("Next", [] { Form1->btnNextClick(); }, true, wraps ? QString() : indexError(currentSong + 1));
            break;
        }
        case 3: {
            const bool wraps = Form1->lbPlaylist->itemIndex() < 1;
            act("Previous", [] { Form1->btnPreviousClick(); }, true,
                wraps ? indexError(rows - 1) : indexError(currentSong - 1));
            break;
        }
        case 4:
            act("Pause", [] { Form1->btnPauseClick(); }, false);
            break;
        case 5: {
            const bool resumes = BASS_ChannelIsActive(songStream) == BASS_ACTIVE_PAUSED;
            act("Play", [] { Form1->btnPlayClick(); }, !resumes);
            if (resumes && BASS_ChannelIsActive(songStream) != BASS_ACTIVE_PLAYING) {
                ++m_unaccounted;
                std::fprintf(stderr, "t=%llds: Play did not resume\n", secs());
            }
            break;
        }
        case 6:
            act("Stop", [] { Form1->btnStopClick(); }, false);
            // The next Play starts the song again; the advance stays off until then.
            break;
        case 7: case 8: {
            // A drag of the position bar to a random place, released once.
            ScrollBar *bar = Form1->scbTrackBar;
            const int to = bar->maximum() > 0 ? int(m_rng.bounded(bar->maximum())) : 0;
            act("seek", [bar, to] {
                Form1->scbTrackBarScroll(ScrollBar::ThumbTrack, to);
                bar->setValue(to);
                Form1->scbTrackBarScroll(ScrollBar::EndScroll, to);
            }, false);
            break;
        }
        case 9:
            if (rows > 0) {
                Form1->lbPlaylist->setItemIndex(int(m_rng.bounded(rows)));
                act("double-click", [] { Form1->lbPlaylistDblClick(); }, true);
            }
            break;
        case 10:
            // Opening appends; past 60 rows the user clears first, so the list stays small.
            if (rows > 60)
                act("Clear Playlist", [] { Form1->Button1Click(); }, false);
            openPlaylist(m_rng.bounded(2) ? QStringLiteral("a.m3u") : QStringLiteral("b.m3u"));
            if (Form1->lbPlaylist->itemIndex() < 0)
                Form1->lbPlaylist->setItemIndex(0);
            break;
        case 11:
            act("random order", [] { Form1->CheckBox1Click(); }, false);
            break;
        }
        checkBoxes();
    }

    // Follows what the program does by itself: songs that end and the advance that follows.
    void watch()
    {
        checkBoxes();
        if (songStream != 0 && songStream != m_lastStream) {
            seenStart();
            if (m_endedAt >= 0) {
                ++m_advances;
                m_maxGapMs = qMax(m_maxGapMs, m_clock.elapsed() - m_endedAt);
                m_endedAt = -1;
            }
        }
        m_lastStream = songStream;
        const bool endedByItself = !stoppedByUser && songStream != 0
            && BASS_ChannelIsActive(songStream) == BASS_ACTIVE_STOPPED
            && BASS_ChannelGetPosition(songStream, BASS_POS_BYTE) == BASS_ChannelGetLength(songStream, BASS_POS_BYTE);
        if (endedByItself && m_endedAt < 0) {
            m_endedAt = m_clock.elapsed();
            ++m_ends;
        }
        if (!endedByItself)
            m_endedAt = -1; // the user took over (or a start failed and was counted as such)
        if (m_endedAt >= 0 && m_clock.elapsed() - m_endedAt > 3000) {
            ++m_unaccounted;
            std::fprintf(stderr, "t=%llds: a song ended and nothing followed for 3 s\n", secs());
            m_endedAt = -1;
        }
    }

    void seenStart()
    {
        m_lastStream = songStream;
        ++m_starts;
    }

    // Boxes the program must show: the open-failure message and the default-playlist question.
    void checkBoxes()
    {
        for (; m_boxesSeen < m_w.boxes.shown.size(); ++m_boxesSeen) {
            const ScriptedDialogs::Box &b = m_w.boxes.shown.at(m_boxesSeen);
            const bool expected = (b.kind == ScriptedDialogs::Box::Message && b.text == kOpenFailed)
                || (b.kind == ScriptedDialogs::Box::Question && b.text == kQuestion)
                || (b.kind == ScriptedDialogs::Box::Error && !m_allowedError.isEmpty() && b.text == m_allowedError);
            if (!expected) {
                ++m_unexpectedBoxes;
                std::fprintf(stderr, "t=%llds: unexpected box: %s\n", secs(), qPrintable(b.text));
            }
        }
    }

    void record()
    {
        const long kb = residentKb();
        m_samples.append({secs(), kb});
        std::printf("t=%4llds rss_kb=%ld rows=%d starts=%d ends=%d advances=%d actions=%d\n", secs(), kb,
                    Form1->lbPlaylist->items().count(), m_starts, m_ends, m_advances, m_actions);
        std::fflush(stdout);
    }

    int verdict()
    {
        long base = -1, peak = 0;
        for (const auto &[t, kb] : m_samples) {
            if (t >= 60 && base < 0)
                base = kb;
            if (t >= 60)
                peak = qMax(peak, kb);
        }
        const long growth = base < 0 ? 0 : peak - base;
        std::printf("\nsoak %ds: rss after 1 min %ld kB, peak after %ld kB, growth %ld kB (bar < 5120 kB)\n",
                    m_seconds, base, peak, growth);
        std::printf("starts %d (by the user %d, by the advance %d), open failures expected %d, songs ended %d,"
                    " longest end-to-next %lld ms\n",
                    m_starts, m_userStarts, m_advances, m_expectedFailures, m_ends, m_maxGapMs);
        std::printf("actions %d, playlists opened %d, unexpected boxes %d, starts unaccounted %d\n", m_actions,
                    m_opens, m_unexpectedBoxes, m_unaccounted);
        const bool pass = (base < 0 || growth < 5120) && m_unexpectedBoxes == 0 && m_unaccounted == 0
            && m_advances > 0;
        std::printf("%s\n", pass ? "SOAK PASSED" : "SOAK FAILED");
        return pass ? 0 : 1;
    }

    int fail(const char *why)
    {
        std::fprintf(stderr, "soak: %s\n", why);
        return 2;
    }

    long long secs() const { return m_clock.isValid() ? m_clock.elapsed() / 1000 : 0; }

    const int m_seconds;
    QRandomGenerator m_rng;
    Windows4 &m_w;
    QTemporaryDir m_dir;
    QElapsedTimer m_clock;
    QList<QPair<long long, long>> m_samples;
    AudioHandle m_lastStream = 0;
    qint64 m_endedAt = -1;
    qint64 m_maxGapMs = 0;
    qsizetype m_boxesSeen = 0;
    QString m_allowedError; // while a command runs that must raise it
    int m_starts = 0, m_userStarts = 0, m_advances = 0, m_ends = 0, m_actions = 0, m_opens = 0;
    int m_expectedFailures = 0, m_unexpectedBoxes = 0, m_unaccounted = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    const quint32 seed = argc > 2 ? quint32(std::strtoul(argv[2], nullptr, 10)) : 1u;
    Windows4 w;
    Form1->show();
    Form1->sbdelay->setValue(0); // delay 0 between songs
    Soak soak(seconds, seed, w);
    return soak.run();
}
