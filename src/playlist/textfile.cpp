/*
 * Loads whole files and looks up paths, holding no state between calls. What was opened is sorted
 * out before a byte is read: a missing file gives nullopt, which leaves the words to the caller,
 * while a folder, special file or system error is logged and thrown as IoError.
 */
#include "textfile.h"

#include "errors.h"
#include "logging.h"
#include "regularfile.h"

#include <QFile>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path toFsPath(const QByteArray &file)
{
    return fs::path(file.toStdString());
}

QString words(const std::error_code &ec)
{
    return QString::fromLocal8Bit(ec.message());
}

[[noreturn]] void fail(const QByteArray &file, const QString &why)
{
    qCWarning(lcPlaylist) << "cannot read" << file << "-" << why;
    throw IoError(why);
}

} // namespace

std::optional<QByteArray> readWholeFile(const QByteArray &file)
{
    // Opened by its bytes: QFile would take the name through a QString.
    const OpenedFile opened = openRegularFile(file.constData());
    switch (opened.kind) {
    case FileKind::Missing:
        qCWarning(lcPlaylist) << "cannot read" << file << "- no such file or folder";
        return std::nullopt;
    case FileKind::Folder:
        fail(file, words(std::make_error_code(std::errc::is_a_directory)));
    case FileKind::Special:
        fail(file, QStringLiteral("Not a regular file"));
    case FileKind::Failed:
        fail(file, words(std::error_code(opened.error, std::generic_category())));
    case FileKind::Regular:
        break;
    }
    QFile in;
    // Once this succeeds, the QFile closes the descriptor, even when fail() throws below; until
    // then it must be closed by hand.
    if (!in.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        fail(file, in.errorString());
    }
    QByteArray bytes = in.readAll();
    // readAll returns what it had before an error, so only error() tells a broken read from a
    // short file.
    if (in.error() != QFileDevice::NoError)
        fail(file, in.errorString());
    return bytes;
}

PathKind pathKind(const QString &path)
{
    std::error_code ec;
    const fs::file_status st = fs::status(toFsPath(QFile::encodeName(path)), ec);
    if (ec) {
        // A path under a regular file gives not_a_directory instead, so it throws.
        if (ec == std::errc::no_such_file_or_directory)
            return PathKind::Missing;
        throw IoError(words(ec));
    }
    return st.type() == fs::file_type::directory ? PathKind::Folder : PathKind::Other;
}

bool nameExists(const QByteArray &name)
{
    std::error_code ec;
    // Errors count as absent: exists() then returns false and ec is dropped.
    return !name.isEmpty() && fs::exists(toFsPath(name), ec);
}

QByteArray absoluteFolderOf(const QByteArray &file)
{
    fs::path path = toFsPath(file);
    if (path.is_relative()) {
        std::error_code ec;
        path = fs::current_path(ec) / path;
    }
    // Works on the text alone: "/m/x/../a.m3u" gives "/m", even where x is a symbolic link.
    path = path.lexically_normal();
    if (!path.has_filename())
        path = path.parent_path(); // "a/b/" names the folder b
    return QByteArray::fromStdString(path.parent_path().native());
}
