#pragma once
// The default-playlist pointer file: "Configure/defaultplaylist.con" beside the executable,
// whose first line names the playlist loaded at start. The program never creates the folder
// Configure; a build or an install places it with a pointer file holding an empty line.
// The window thread; reading and writing block for as long as the file system takes.

#include <QString>

// exeDir is the folder of the running executable.
QString pointerFilePath(const QString &exeDir);

// The first line of the pointer file as bytes, which are the playlist file's name as the system
// spells it: the line is text like a playlist's lines (UTF-8, else Windows-1252), and either way
// its bytes name the file. "" for an empty first line or an empty file (no default playlist).
// Throws IoError: "File not found" when the file is missing, an invalid file name
// when the folder Configure is, a message naming it when Configure is not a folder, and the
// system's words for anything else.
QByteArray readPointerFile(const QString &pointerPath);

// Writes playlistFile, the name's bytes, as the file's one line (CR LF). The folder Configure must exist (IoError
// as for reading otherwise). Atomic: on failure throws IoError and the former file stays as it was.
void writePointerFile(const QString &pointerPath, const QByteArray &playlistFile);
