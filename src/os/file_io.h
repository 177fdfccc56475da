// Whole-buffer reads and writes over the file-system layer, going on after
// interrupts and short counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

// Reads until buf is full or the file ends: the bytes read, or -1 with errno.
ssize_t readFully(int fd, std::span<std::uint8_t> buf);

// Reads the rest of the file, at most limit bytes; false with errno when a
// read fails, or with EFBIG when there is more than limit.
bool readAll(int fd, std::string& out, std::size_t limit);

// Writes all of data at the fd's position (or at offset); false with errno
// set when it could not (ENOSPC for a write that wrote nothing).
bool writeFully(int fd, std::span<const std::uint8_t> data);
bool writeFullyAt(int fd, std::span<const std::uint8_t> data, off_t offset);

inline std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The whole of a small file by path, at most limit bytes; false with why.
bool readSmallTextFile(const std::string& path, std::size_t limit, std::string& text,
                       std::string& why);

// Closes a descriptor whose close cannot change the outcome, keeping errno.
void closeQuietly(int fd);

// Whether an open's error says the name just looked at stands for no file
// now: it went (ENOENT), or on NFS its handle went stale (ESTALE), as a
// share's client sees another machine's replace late.
bool goneMeanwhile(int err);
