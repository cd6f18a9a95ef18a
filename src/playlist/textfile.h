#pragma once
// File access shared by the playlist and pointer-file code. Not for the windows.

#include <QByteArray>
#include <QString>
#include <optional>

// The whole file, or std::nullopt when it (or its folder) does not exist. Throws IoError for
// anything else: a directory, a path under a regular file, a device or FIFO (which could block
// or never end), a read error.
std::optional<QByteArray> readWholeFile(const QString &path);

enum class PathKind { Missing, Folder, Other };

// What stands at path (links followed). Throws IoError when that cannot be told, e.g. access to
// a folder on the way is denied.
PathKind pathKind(const QString &path);
