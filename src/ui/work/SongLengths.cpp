#include "SongLengths.h"

#include "Main.h"
#include "audio.h"

#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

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

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const qsizetype helpers = std::min<qsizetype>(cores - 1, (rows - 1) / kRowsPerStep);
    std::vector<std::thread> threads;
    for (qsizetype i = 0; i < helpers; ++i) {
        try {
            threads.emplace_back([&] {
                work(false);
                twAudioThreadDone();
            });
        } catch (const std::system_error &) {
            break; // no thread to be had: the others do its share
        }
    }
    work(true);
    for (std::thread &t : threads)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    return seconds;
}
