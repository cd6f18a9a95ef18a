#pragma once
// A view of the player with no window: it keeps the selection, the delay and what it was asked
// to show, and records the errors a step threw as the window's guard would show them.

#include "errors.h"
#include "player.h"

#include <QDir>
#include <QStringList>

class RecordingView final : public PlayerView {
public:
    explicit RecordingView(Player &player) : m_player(player) { player.setView(this); }

    int selection = -1;
    bool boxIsOpen = false;
    bool takingCommands = true;
    QString totalTime;
    QString title;        // of the last song shown
    QStringList messages; // simple boxes
    QStringList errors;   // what escaped a step
    int waits = 0;        // waits begun
    // What the desktop's commands had the controls show; -1 or nothing until they do.
    int volumeShown = -1;
    int delayShown = -1;
    QList<bool> randomShown;
    QList<std::uint64_t> barLeftAt; // the position bar's places, in bytes
    int raised = 0;
    QObject ownerObject;

    int selectedRow() const override { return selection; }
    void selectRow(int row) override { selection = row; }
    bool boxOpen() const override { return boxIsOpen; }
    void showMessage(const QString &text) override { messages.append(text); }
    void showTotalText(const QString &text) override { totalTime = text; }
    void showSong(const QString &t, std::uint64_t) override { title = t; }
    void paintMarker(int) override {}
    void repaintRows() override {}
    void waitBegins() override { ++waits; }
    void runStep(const std::function<void()> &step) override
    {
        try {
            step();
        } catch (const std::exception &e) {
            errors.append(QString::fromUtf8(e.what()));
        }
    }
    void showVolume(int level) override { volumeShown = level; }
    void showDelay(int seconds) override { delayShown = seconds; }
    void showRandom(bool on) override { randomShown.append(on); }
    // A bar of one byte a unit that reaches every byte.
    std::uint64_t leavePositionBar(std::uint64_t bytes) override
    {
        barLeftAt.append(bytes);
        return bytes;
    }
    bool takesCommands() const override { return takingCommands; }
    void raiseWindow() override { ++raised; }
    QObject *owner() override { return &ownerObject; }
    // A command as a handler gives it.
    template <class F>
    void command(F &&f) { runStep(std::forward<F>(f)); }

    // Rows titled as given, each a generated short song (or one that names no file).
    void setRows(const QStringList &titles, const QStringList &paths)
    {
        m_player.playlist().clear();
        m_player.playlist().appendRows(titles, paths);
    }

private:
    Player &m_player;
};

inline QString fixture(const QString &name)
{
    return QDir(QStringLiteral(TW_FIXTURE_DIR)).filePath(name);
}

inline QStringList shortSongs(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(fixture(QStringLiteral("short%1.mp3").arg(i % 5 + 1)));
    return out;
}
