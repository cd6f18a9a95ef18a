#pragma once
// Files given to the program from outside, as the desktop's "Open with" starts it: their names
// as this system's bytes, the URLs they travel as, and the hand-off to a player of ours that
// already runs. The player appends them with PlayerControl::openFiles.

#include "filenames.h"

#include <QByteArrayList>
#include <QDBusConnection>
#include <QStringList>

// The file:// URL of an absolute name, every byte outside the unreserved set percent-encoded as
// it is: a Latin-1 "caf\xE9.mp3" is "caf%E9.mp3", a name that no decoding would give back.
QString fileUrl(const QByteArray &absoluteName);

// The MIME types of the files the program opens: MP3 songs and M3U playlists, with the aliases
// desktops use for them. The desktop entry offers the same.
QStringList openedMimeTypes();

// Hands the files, in order, to the player holding the media controls' name on bus (one OpenUri
// each) and returns those it could not hand over: all of them when no player of ours runs
// there. The first one handed over starts playing there. Called at start, before any window;
// each file's call blocks until that player answers, at most 10 s.
QByteArrayList handOffFiles(QDBusConnection bus, const QByteArrayList &files);
