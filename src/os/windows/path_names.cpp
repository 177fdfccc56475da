#include "os/path_names.h"

namespace {

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The end of the part that starts at at: the next separator, or the end.
std::size_t partEnd(std::string_view path, std::size_t at) {
    while (at < path.size() && !isPathSeparator(path[at]))
        ++at;
    return at;
}

// "server\share\" from at: its length with the separator behind the share.
std::size_t serverAndShare(std::string_view path, std::size_t at) {
    const std::size_t server = partEnd(path, at);
    if (server == at || server == path.size()) return 0;
    const std::size_t share = partEnd(path, server + 1);
    if (share == server + 1) return 0;
    return share < path.size() ? share + 1 : share;
}

} // namespace

bool isPathSeparator(char c) {
    return c == '/' || c == '\\';
}

std::size_t pathRootLength(std::string_view path) {
    const auto sep = [&](std::size_t i) { return i < path.size() && isPathSeparator(path[i]); };
    if (path.size() >= 3 && isLetter(path[0]) && path[1] == ':' && sep(2)) return 3;
    if (sep(0) && sep(1)) {
        // The long form: \\?\C:\ or \\?\UNC\server\share\ (\\.\ alike).
        if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && sep(3)) {
            if (path.size() >= 7 && isLetter(path[4]) && path[5] == ':' && sep(6)) return 7;
            if (path.size() >= 8 && (path.substr(4, 3) == "UNC" || path.substr(4, 3) == "unc") &&
                sep(7))
                return serverAndShare(path, 8);
            return 0;
        }
        return serverAndShare(path, 2);
    }
    return sep(0) ? 1 : 0; // the current drive's root
}

std::size_t lastPathSeparator(std::string_view path) {
    return path.find_last_of("/\\");
}

std::string_view lastPathPart(std::string_view path) {
    const std::size_t at = lastPathSeparator(path);
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

std::string joinPath(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (!path.empty() && !isPathSeparator(path.back())) path += '\\';
    return path.append(name);
}
