#pragma once
// File access shared by the playlist and pointer-file code. Not for the windows. A file's name
// is the system's bytes here: a name that is not UTF-8 cannot pass through a QString intact.
// Any thread (nothing is shared); each call blocks for as long as its file system takes.

#include <QByteArray>
#include <QString>
#include <optional>

// The whole file, or std::nullopt when it (or its folder) does not exist. Throws IoError for
// anything else: a directory, a path under a regular file, a device or FIFO (which could block
// or never end), a read error.
std::optional<QByteArray> readWholeFile(const QByteArray &file);

enum class PathKind { Missing, Folder, Other };

// What stands at path (links followed). Throws IoError when that cannot be told, e.g. access to
// a folder on the way is denied.
PathKind pathKind(const QString &path);

// Whether a file or folder of that name exists (links followed).
bool nameExists(const QByteArray &name);

// The absolute folder the file lies in, "." and ".." taken out by name only (links are not
// followed); a relative name is taken from the working directory.
QByteArray absoluteFolderOf(const QByteArray &file);
