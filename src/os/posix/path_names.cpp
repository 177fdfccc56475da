#include "os/path_names.h"

bool isPathSeparator(char c) {
    return c == '/';
}

std::size_t pathRootLength(std::string_view path) {
    return !path.empty() && path[0] == '/' ? 1 : 0;
}

std::size_t lastPathSeparator(std::string_view path) {
    return path.rfind('/');
}

// "a/b" gives "b", "a/" gives an empty part, and "b" comes back whole.
std::string_view lastPathPart(std::string_view path) {
    const std::size_t at = lastPathSeparator(path);
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

std::string joinPath(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (!path.empty() && path.back() != '/') path += '/';
    return path.append(name);
}
