// Replacing a file's contents so that at every moment the file is either
// wholly old or wholly new: a full disk, a failed write or a signal in the
// middle never leaves it short or empty.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Writes all of data at the fd's position, going on after interrupts and
// short writes; false with errno set when it could not (ENOSPC for a write
// that wrote nothing).
bool writeFully(int fd, std::span<const std::uint8_t> data);

// Makes data the whole content of the file at path, creating it when it does
// not exist. A symbolic link stays a link to the file it names. False, with
// the system's error text in error, when the file was left as it was.
bool replaceFileContents(const std::string& path, std::span<const std::uint8_t> data,
                         std::string& error);
