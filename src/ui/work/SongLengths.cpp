#include "SongLengths.h"

#include "player.h"
#include "audio.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

namespace {
// Long enough that a save of a few songs never flickers the cursor.
constexpr qint64 kMomentMs = 150;
// Rows a thread takes at a time: few enough to share out evenly, many enough that taking them
// costs nothing.
constexpr qsizetype kRowsPerStep = 128;
} // namespace

BusyCursor::BusyCursor()
{
    m_clock.start();
}

BusyCursor::~BusyCursor()
{
    if (m_shown)
        QGuiApplication::restoreOverrideCursor();
}

void BusyCursor::pulse()
{
    if (m_shown || m_clock.elapsed() < kMomentMs)
        return;
    m_shown = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

QList<int> songSecondsOfRows(qsizetype rows, const std::function<QByteArray(qsizetype row)> &fileOf,
                             BusyCursor &busy)
{
    QList<int> seconds(rows, 0);
    int *out = seconds.data();
    std::atomic<qsizetype> next{0};
    std::mutex failureMutex;
    std::exception_ptr failure;

    // Every thread, this one included, takes steps of rows until none are left; each row's
    // length goes to its own place, so the order is the rows' whatever thread measured it.
    const auto work = [&](bool callingThread) {
        try {
            for (;;) {
                const qsizetype first = next.fetch_add(kRowsPerStep);
                if (first >= rows)
                    break;
                const qsizetype end = std::min(rows, first + kRowsPerStep);
                for (qsizetype row = first; row < end; ++row)
                    out[row] = songSeconds(fileOf(row));
                if (callingThread)
                    busy.pulse();
            }
        } catch (...) {
            const std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
            next = rows; // the others stop at their next step
        }
    };

    // Helpers come from Qt's pool, so a save starts no thread of its own. A helper the pool
    // starts late finds no rows left and returns at once.
    QThreadPool *pool = QThreadPool::globalInstance();
    const QThread *caller = QThread::currentThread();
    const qsizetype helpers = std::min<qsizetype>(std::max(1, pool->maxThreadCount()) - 1, (rows - 1) / kRowsPerStep);
    QList<QFuture<void>> running;
    for (qsizetype i = 0; i < helpers; ++i) {
        running.append(QtConcurrent::run(pool, [&] {
            work(false);
            // A pool thread lives on after this save: what the audio layer keeps for it goes now.
            // A helper not started yet when waited for runs on the calling thread, which keeps it.
            if (QThread::currentThread() != caller)
                twAudioThreadDone();
        }));
    }
    work(true);
    for (QFuture<void> &helper : running)
        helper.waitForFinished();
    if (failure)
        std::rethrow_exception(failure);
    return seconds;
}
