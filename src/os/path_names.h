// Where a path's parts begin and end, as the system writes paths: on POSIX
// "/" alone; on Windows "\" as well, drive letters, UNC names
// (\\server\share\) and the long form (\\?\C:\, \\?\UNC\server\share\).
// Nothing else in the program knows a separator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

bool isPathSeparator(char c);

// The length of path's root ("/", "C:\", "\\server\share\", "\\?\C:\"),
// 0 for a relative path.
std::size_t pathRootLength(std::string_view path);

// The last separator in path, or npos.
std::size_t lastPathSeparator(std::string_view path);

// The last part of path (all of it when it has no separator).
std::string_view lastPathPart(std::string_view path);

// name under dir, joined by the system's separator (none added where dir
// ends in one).
std::string joinPath(std::string_view dir, std::string_view name);
