/*
 * Repeats the file-system layer's reads and writes until the buffer is done, the file ends or a
 * real error comes; an interrupted call (EINTR) is simply made again. The two writers share one
 * loop and differ only in the call they hand it. Failures leave their reason in errno, which the
 * closing helper therefore preserves.
 */
#include "os/file_io.h"

#include "os/file_place.h"

#include "os/file_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

// A count below the buffer's size means the file ended; after an error the bytes already read are
// not counted for the caller.
ssize_t readFully(int fd, std::span<std::uint8_t> buf) {
    std::size_t got = 0;
    while (got < buf.size()) {
        const ssize_t n = fileSystem.read(fd, buf.data() + got, buf.size() - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return -1;
        }
    }
    return static_cast<ssize_t>(got);
}

bool readAll(int fd, std::string& out, std::size_t limit) {
    char buf[65536];
    for (;;) {
        const ssize_t n = fileSystem.read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        // What out already holds counts towards the limit: with 90 bytes there and a limit of 100,
        // a read of 11 fails and appends nothing.
        if (out.size() + static_cast<std::size_t>(n) > limit) {
            errno = EFBIG;
            return false;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

namespace {

template <class Write> bool writeLoop(std::span<const std::uint8_t> data, Write write) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A write returning 0 sets no errno of its own, and trying again might never end.
            if (n == 0) errno = ENOSPC;
            return false;
        }
    }
    return true;
}

} // namespace

bool writeFully(int fd, std::span<const std::uint8_t> data) {
    return writeLoop(data, [&](std::size_t done) {
        return fileSystem.write(fd, data.data() + done, data.size() - done);
    });
}

bool writeFullyAt(int fd, std::span<const std::uint8_t> data, off_t offset) {
    return writeLoop(data, [&](std::size_t done) {
        return fileSystem.pwrite(fd, data.data() + done, data.size() - done,
                                 offset + static_cast<off_t>(done));
    });
}

bool goneMeanwhile(int err) {
#ifdef ESTALE
    if (err == ESTALE) return true;
#endif
    return err == ENOENT;
}

void closeQuietly(int fd) {
    if (fd < 0) return;
    const int saved = errno;
    fileSystem.close(fd);
    errno = saved;
}

bool readSmallTextFile(const std::string& path, std::size_t limit, std::string& text,
                       std::string& why) {
    text.clear();
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the check for a regular
    // file then refuses it.
    const int fd =
        openFileAt(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, Intent::Read, &why);
    if (fd < 0) {
        if (why.empty()) why = std::strerror(errno);
        return false;
    }
    FileStat st{};
    bool ok = fileSystem.fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ok = false;
    }
    // When this fails midway, text keeps the part read so far.
    ok = ok && readAll(fd, text, limit);
    const int err = errno;
    closeQuietly(fd);
    if (!ok) why = std::strerror(err);
    return ok;
}
