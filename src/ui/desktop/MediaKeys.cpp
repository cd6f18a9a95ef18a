/*
 * Makes one window-wide shortcut per media key, each tied to a small command on the player. The
 * player is looked up at the press, and the command runs only if there is one and it takes
 * commands.
 */
#include "MediaKeys.h"

#include "PlayerControl.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

void installMediaKeys(QWidget *window, std::function<PlayerControl *()> player)
{
    using Command = void (*)(PlayerControl &);
    const std::pair<Qt::Key, Command> keys[] = {
        {Qt::Key_MediaPlay, [](PlayerControl &p) { p.playFromDesktop(); }},
        {Qt::Key_MediaPause, [](PlayerControl &p) { p.pause(); }},
        {Qt::Key_MediaTogglePlayPause,
         [](PlayerControl &p) {
             // Paused and stopped alike count as a wish to play.
             if (p.playerState().status == PlayerState::Status::Playing)
                 p.pause();
             else
                 p.playFromDesktop();
         }},
        {Qt::Key_MediaStop, [](PlayerControl &p) { p.stop(); }},
        {Qt::Key_MediaNext, [](PlayerControl &p) { p.next(); }},
        {Qt::Key_MediaPrevious, [](PlayerControl &p) { p.previous(); }},
    };
    for (const auto &[key, command] : keys) {
        auto *shortcut = new QShortcut(QKeySequence(key), window);
        shortcut->setContext(Qt::WindowShortcut);
        // A held key is one press: a repeated play/pause would flip back and forth.
        shortcut->setAutoRepeat(false);
        // The table is gone once this function returns, so each shortcut keeps its own copy of the
        // command and of the player lookup.
        QObject::connect(shortcut, &QShortcut::activated, window, [player, command = command] {
            if (PlayerControl *p = player(); p && p->takesCommands())
                command(*p);
        });
    }
}
