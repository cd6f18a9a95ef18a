#include "regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

OpenedFile openRegularFile(const char *name)
{
    OpenedFile out;
    // O_NOCTTY: a terminal named by mistake must not become ours.
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        out.error = errno;
        out.kind = errno == ENOENT ? FileKind::Missing : FileKind::Failed;
        return out;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        out.error = errno;
        out.kind = FileKind::Failed;
        ::close(fd);
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.kind = S_ISDIR(st.st_mode) ? FileKind::Folder : FileKind::Special;
        out.error = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        ::close(fd);
        return out;
    }
    // Reads of a regular file never wait anyway; cleared so that the descriptor behaves as a
    // plain open's would wherever it is handed on.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        out.error = errno;
        out.kind = FileKind::Failed;
        ::close(fd);
        return out;
    }
    out.fd = fd;
    out.kind = FileKind::Regular;
    out.size = std::int64_t(st.st_size);
    out.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return out;
}
