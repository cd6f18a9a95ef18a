#pragma once
// The default-playlist pointer file: "Configure/defaultplaylist.con" beside the executable,
// whose first line names the playlist loaded at start.

#include <QString>

// exeDir is the folder of the running executable.
QString pointerFilePath(const QString &exeDir);

// The first line of the pointer file; "" when the file or its folder does not exist (a fresh
// install has no default playlist). Throws IoError for anything else: a directory in its place,
// a regular file named Configure, a read error.
QString readPointerFile(const QString &pointerPath);

// Writes playlistPath as the file's one line (CR LF), creating the Configure folder when it is
// missing (IoError when it cannot, e.g. a regular file has that name). Atomic: on failure
// throws IoError and the former file stays as it was.
void writePointerFile(const QString &pointerPath, const QString &playlistPath);
