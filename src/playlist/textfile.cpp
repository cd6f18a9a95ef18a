#include "textfile.h"

#include "errors.h"

#include <QFile>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path toFsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QString words(const std::error_code &ec)
{
    return QString::fromLocal8Bit(ec.message());
}

} // namespace

std::optional<QByteArray> readWholeFile(const QString &path)
{
    std::error_code ec;
    const fs::file_status st = fs::status(toFsPath(path), ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory)
            return std::nullopt;
        throw IoError(words(ec));
    }
    if (st.type() == fs::file_type::directory)
        throw IoError(words(std::make_error_code(std::errc::is_a_directory)));
    if (st.type() != fs::file_type::regular)
        throw IoError(QStringLiteral("Not a regular file"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw IoError(file.errorString());
    return bytes;
}

PathKind pathKind(const QString &path)
{
    std::error_code ec;
    const fs::file_status st = fs::status(toFsPath(path), ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory)
            return PathKind::Missing;
        throw IoError(words(ec));
    }
    return st.type() == fs::file_type::directory ? PathKind::Folder : PathKind::Other;
}
