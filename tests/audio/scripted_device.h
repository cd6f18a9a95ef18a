#pragma once
// A scripted sound device for the audio layer's device tests: it plays at a pace the test sets,
// can be lost, stall, refuse to open or block in its close, and keeps what it played.

#include "output.h"

#include <QByteArray>
#include <QMutex>
#include <QVector>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using Clock = std::chrono::steady_clock;

// One buffer a live device asked for: when, and the frame of what it heard where it began.
struct RenderCall
{
    Clock::time_point at;
    qsizetype frame = 0;
};

// What the scripted devices share: the test flips these while the layer runs.
struct Script
{
    std::atomic<bool> gone{false};    // the open device reports itself lost
    std::atomic<bool> refuse{false};  // opening a device fails
    std::atomic<bool> stall{false};   // open devices stop asking for buffers, without a word
    std::atomic<bool> canChange{false}; // devices do what AudioDevice::change asks (and log it)
    QVector<QueueChange> changes;     // what they were asked, in order
    QVector<QueueChange> handed;      // what render handed back to them to do, in order,
    QVector<qsizetype> handedAt;      // and the frame of `heard` that its buffer begins at
    std::atomic<int> closeBlocksMs{0};
    std::atomic<int> paceMs{10};      // one 16 KiB buffer every paceMs (93 ms is real time)
    std::atomic<int> opens{0};        // devices opened
    std::atomic<int> refused{0};      // opens that failed
    std::atomic<int> closes{0};
    std::atomic<int> open{0};         // devices open just now
    std::atomic<long> buffers{0};     // render calls
    QMutex lock;
    QByteArray heard;                 // what live devices played
    QVector<RenderCall> calls;        // the buffers of `heard`
    std::string lastName;

    void reset()
    {
        gone = false;
        refuse = false;
        stall = false;
        canChange = false;
        closeBlocksMs = 0;
        paceMs = 10;
        opens = refused = closes = 0;
        buffers = 0;
        QMutexLocker l(&lock);
        heard.clear();
        calls.clear();
        changes.clear();
        handed.clear();
        handedAt.clear();
        lastName.clear();
    }
    // Copies of their own, not shares: the device thread appends meanwhile, and a thread
    // sanitizer cannot see the uninstrumented Qt's reference counts order that.
    QByteArray takeHeard()
    {
        QMutexLocker l(&lock);
        return QByteArray(heard.constData(), heard.size());
    }
    QVector<RenderCall> takeCalls()
    {
        QMutexLocker l(&lock);
        return QVector<RenderCall>(calls.cbegin(), calls.cend());
    }
};

// The one script every scripted device follows.
extern Script &script;

class ScriptedDevice final : public AudioDevice
{
public:
    ~ScriptedDevice() override { close(); }

    bool open(Render render, const std::string &streamName) override
    {
        if (script.refuse) {
            ++script.refused;
            return false;
        }
        ++script.opens;
        ++script.open;
        {
            QMutexLocker l(&script.lock);
            script.lastName = streamName;
        }
        m_render = std::move(render);
        m_running = true;
        m_thread = std::thread([this] {
            QByteArray buffer(int(bufferBytes()), '\0');
            while (m_running) {
                if (script.stall) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                const bool live = alive();
                const Clock::time_point at = Clock::now();
                const QueueChange handed = m_render(reinterpret_cast<unsigned char *>(buffer.data()), bufferBytes());
                ++script.buffers;
                if (handed.any()) {
                    QMutexLocker l(&script.lock);
                    script.handed.append(handed);
                    script.handedAt.append(live ? script.heard.size() / 4 : -1);
                }
                if (live) {
                    QMutexLocker l(&script.lock);
                    script.calls.append({at, script.heard.size() / 4});
                    script.heard += buffer;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(script.paceMs.load()));
            }
        });
        return true;
    }
    bool alive() const override { return m_running && !script.gone; }
    bool canChange() const override { return script.canChange; }
    bool change(const QueueChange &asked, const std::function<void(const QueueChange &)> &queue) override
    {
        if (!script.canChange) {
            queue(QueueChange{});
            return false;
        }
        queue(asked);
        QMutexLocker l(&script.lock);
        script.changes.append(asked);
        return true;
    }
    void close() override
    {
        if (!m_thread.joinable())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(script.closeBlocksMs.load()));
        m_running = false;
        m_thread.join();
        ++script.closes;
        --script.open;
    }
    std::size_t bufferBytes() const override { return 16384; }

private:
    Render m_render;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};
