#pragma once
// The player's side of PlayerControl: each command is the core's own, run through the view's
// runStep as its control's handler would run; the state is the core's. Only what a window
// alone can do or tell (the guard's box, whether it takes clicks, raising it, being the owner of
// the services) is asked of the view.
//
// Window thread only.

#include "PlayerControl.h"
#include "player.h"

class PlayerCommands final : public QObject, public PlayerControl {
    Q_OBJECT
public:
    PlayerCommands(Player &player, PlayerView *&view);

    void play() override;
    void pause() override;
    void stop() override;
    void next() override;
    void previous() override;
    void playFromDesktop() override;
    void seekTo(qint64 positionUs) override;
    void setVolume(int level) override;
    void setDelay(int seconds) override;
    void setRandom(bool on) override;
    bool openFiles(const QByteArrayList &files, bool play) override;
    PlayerState playerState() const override;
    qint64 positionUs() const override;
    bool takesCommands() const override { return m_view->takesCommands(); }
    void raiseWindow() override { m_view->raiseWindow(); }
    QMetaObject::Connection onStateChanged(QObject *context, std::function<void()> notify) override;
    QObject *owner() override { return m_view->owner(); }

    // Emits stateChanged when playerState() differs from what was told last.
    void checkState();

signals:
    void stateChanged();

private:
    // Runs a command through the view's guard, then tells what it changed.
    void command(const std::function<void()> &step);

    Player &m_player;
    PlayerView *&m_view; // the player's, set after this is made
    PlayerState m_toldState;
};

// The byte position in stream at positionUs: the last byte whose time (each part of the stream
// at its own rate) is not later; 0 before the start, the length past the end.
std::uint64_t bytesAtMicroseconds(AudioHandle stream, qint64 positionUs);
