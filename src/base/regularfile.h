#pragma once
// Opening a file only when it is a regular file, in one step that nothing can come between:
// a FIFO without a writer or a device must never block the caller, and a check of the name
// followed by an open of the name would let another file be swapped in between.
//
// Safe from any thread; blocks no longer than the system's open and fstat of a local name.

#include <cstdint>

// Missing: nothing by that name. Special: a FIFO, socket or device. Failed: the system refused
// (error says why).
enum class FileKind { Missing, Regular, Folder, Special, Failed };

struct OpenedFile {
    int fd = -1;          // open for reading, blocking, close-on-exec; -1 unless kind is Regular
    int error = 0;        // errno of the failed step; 0 when fd is open
    FileKind kind = FileKind::Missing;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0; // last modification, nanoseconds since the epoch
};

// Opens name (the system's bytes, NUL-terminated) read-only with O_NONBLOCK, reads the type
// from the descriptor, and for a regular file clears O_NONBLOCK again. Anything else is closed
// at once: a folder gives kind Folder and error EISDIR, a FIFO, socket or device kind Special.
OpenedFile openRegularFile(const char *name);
