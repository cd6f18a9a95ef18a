/*
 * Reads whole files and answers questions about paths through std::filesystem and POSIX calls,
 * with no state kept between calls. Failures take different ways out: readWholeFile logs each one
 * before it returns nullopt or throws, pathKind throws without logging, and nameExists turns an
 * error into a plain false.
 */
#include "textfile.h"

#include "errors.h"
#include "logging.h"

#include <QFile>

#include <fcntl.h>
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
    std::error_code ec;
    // The type is checked before opening, because open() on a FIFO would wait for a writer.
    // status() follows links, so a link to a regular file passes.
    const fs::file_status st = fs::status(toFsPath(file), ec);
    if (ec) {
        // Only a missing name or folder gives nullopt; a path that runs through a regular file
        // reports "not a directory" and throws below.
        if (ec == std::errc::no_such_file_or_directory) {
            qCWarning(lcPlaylist) << "cannot read" << file << "- no such file or folder";
            return std::nullopt;
        }
        fail(file, words(ec));
    }
    if (st.type() == fs::file_type::directory)
        fail(file, words(std::make_error_code(std::errc::is_a_directory)));
    if (st.type() != fs::file_type::regular)
        fail(file, QStringLiteral("Not a regular file"));

    // Opened by its bytes: QFile would take the name through a QString.
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(file, words(std::error_code(errno, std::generic_category())));
    QFile in;
    // Once open succeeds, QFile owns the descriptor and closes it when in goes out of scope; until
    // then it must be closed by hand.
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(file, in.errorString());
    }
    QByteArray bytes = in.readAll();
    // readAll() has no failure result of its own, so only error() tells a broken read from a short
    // or empty file.
    if (in.error() != QFileDevice::NoError)
        fail(file, in.errorString());
    return bytes;
}

PathKind pathKind(const QString &path)
{
    std::error_code ec;
    const fs::file_status st = fs::status(toFsPath(QFile::encodeName(path)), ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory)
            return PathKind::Missing;
        throw IoError(words(ec));
    }
    return st.type() == fs::file_type::directory ? PathKind::Folder : PathKind::Other;
}

bool nameExists(const QByteArray &name)
{
    std::error_code ec;
    return !name.isEmpty() && fs::exists(toFsPath(name), ec);
}

QByteArray absoluteFolderOf(const QByteArray &file)
{
    fs::path path = toFsPath(file);
    if (path.is_relative()) {
        std::error_code ec;
        path = fs::current_path(ec) / path;
    }
    // From /m, "a/../b/x.m3u" becomes /m/b/x.m3u here, and the result is /m/b.
    path = path.lexically_normal();
    if (!path.has_filename())
        path = path.parent_path(); // "a/b/" names the folder b
    return QByteArray::fromStdString(path.parent_path().native());
}
