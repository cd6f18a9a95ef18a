#pragma once
// Whole files as bytes, for tests that compare what the player wrote with what they expect.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <filesystem>
#include <system_error>

// The file's bytes; "<missing>" when it cannot be read.
inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces the file's contents; false when any of it could not be written.
inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Removes a folder and all under it, names that are not UTF-8 included: QDir, and so
// QTemporaryDir, reads every name as UTF-8 and cannot remove those.
inline void removeTree(const QString &path)
{
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(path).toStdString(), ignored);
}
