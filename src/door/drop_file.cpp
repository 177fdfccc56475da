/*
 * Turns the text of a door's drop file into a DropFile, or into a problem that names the line at
 * fault. readDropFile looks the name up, loads the text and hands it to readDropFileText, which
 * splits it into lines and lets the first one choose the layout. Each layout has its own parser,
 * which picks fields by fixed line number and stops at the first it cannot take, so a reading
 * holds either a file or a problem. The lines are views into the caller's text, which must outlive
 * the parsing; the fields kept are copies.
 */
#include "door/drop_file.h"

#include "base/cp437.h"
#include "base/text.h"
#include "os/file_io.h"
#include "os/file_place.h"

#include <charconv>
#include <vector>

namespace {

constexpr std::size_t kMaxDropFile = 64 * 1024;

struct Lines {
    std::string_view name;
    std::vector<std::string_view> lines; // without their CR
};

DropFileReading problemAt(const Lines& l, std::size_t line, const std::string& why) {
    DropFileReading r;
    r.problem = std::string(l.name) + ": line " + std::to_string(line) + ": " + why;
    return r;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// from_chars must use up the whole field: "30" gives 30, while "30 min", "+30", "-1", a blank
// field and a number too large for an int give none.
std::optional<int> numberOf(std::string_view s) {
    s = trimmed(s);
    int n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || n < 0) return std::nullopt;
    return n;
}

// Line k, 1-based; where the file is shorter, the problem to report.
std::optional<std::string_view> lineOf(const Lines& l, std::size_t k) {
    if (k > l.lines.size()) return std::nullopt;
    return trimmed(l.lines[k - 1]);
}

// A name as the board wrote it, in UTF-8: boards of code page 437 write
// theirs in it, so a field that is not UTF-8 is read as code page 437.
std::string nameOf(std::string_view field) {
    // Plain ASCII passes here unchanged. A lone byte 0x81 is not valid UTF-8, so the loop below
    // reads it as code page 437 and writes ü.
    if (isValidUtf8(field)) return std::string(field);
    std::string out;
    for (const char ch : field) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
            continue;
        }
        char utf8[4];
        out.append(utf8, static_cast<std::size_t>(appendUtf8(cp437ToUnicode(c), utf8)));
    }
    return out;
}

DropFileReading missing(const Lines& l, std::size_t k, std::string_view what) {
    return problemAt(l, k, "missing (" + std::string(what) + ")");
}

DropFileReading readDoor32(const Lines& l) {
    DropFile f;
    const std::optional<int> comm = numberOf(*lineOf(l, 1));
    if (comm == 1) return problemAt(l, 1, "a serial line (1): only telnet (2) or local (0) here");
    // An optional without a value differs from both 0 and 2, so a comm type that is no number is
    // reported here too.
    if (comm != 0 && comm != 2)
        return problemAt(l, 1,
                         "comm type '" + std::string(*lineOf(l, 1)) +
                             "' is none of 0 (local), 1 (serial), 2 (telnet)");
    f.line = comm == 2 ? DropLine::TelnetSocket : DropLine::Local;
    const auto socket = lineOf(l, 2);
    if (!socket) return missing(l, 2, "the socket handle");
    if (f.line == DropLine::TelnetSocket) {
        const std::optional<int> fd = numberOf(*socket);
        if (!fd) return problemAt(l, 2, "'" + std::string(*socket) + "' is no socket handle");
        f.socket = *fd;
    }
    const auto name = lineOf(l, 6), alias = lineOf(l, 7), minutes = lineOf(l, 9),
               emulation = lineOf(l, 10);
    if (!name) return missing(l, 6, "the user's real name");
    if (!alias) return missing(l, 7, "the user's alias");
    if (!minutes) return missing(l, 9, "the minutes left");
    if (!emulation) return missing(l, 10, "the emulation");
    f.userName = nameOf(*name);
    f.alias = nameOf(*alias);
    if (const auto node = lineOf(l, 11)) f.node = *node;
    const std::optional<int> left = numberOf(*minutes);
    if (!left) return problemAt(l, 9, "'" + std::string(*minutes) + "' is no number of minutes");
    f.minutesLeft = *left;
    const std::optional<int> emu = numberOf(*emulation);
    if (!emu || *emu > 4)
        return problemAt(l, 10, "emulation '" + std::string(*emulation) + "' is none of 0 to 4");
    f.ansi = *emu != 0; // Avatar, RIP and the rest speak ANSI too
    DropFileReading r;
    r.file = f;
    return r;
}

DropFileReading readDoorSys(const Lines& l) {
    DropFile f;
    const std::string_view port = *lineOf(l, 1);
    // COM0 means the board's own terminal. With another port, such as COM1:, the caller is taken
    // to be on standard input and output, as no socket handle is read from this layout.
    f.line = equalIgnoringAsciiCase(port, "COM0:") || equalIgnoringAsciiCase(port, "COM0")
                 ? DropLine::Local
                 : DropLine::StandardStreams;
    const auto name = lineOf(l, 10), minutes = lineOf(l, 19), graphics = lineOf(l, 20);
    if (!name) return missing(l, 10, "the user's name");
    if (!minutes) return missing(l, 19, "the minutes left");
    if (!graphics) return missing(l, 20, "the graphics mode");
    f.userName = nameOf(*name);
    // The caller's handle, in the file's long form; a board without
    // handles leaves it blank, and the real name stands for them.
    const auto handle = lineOf(l, 36);
    f.alias = handle && !handle->empty() ? nameOf(*handle) : f.userName;
    if (const auto node = lineOf(l, 4)) f.node = *node;
    const std::optional<int> left = numberOf(*minutes);
    if (!left) return problemAt(l, 19, "'" + std::string(*minutes) + "' is no number of minutes");
    f.minutesLeft = *left;
    // Upper case first, so that "gr" and "GR" choose the same mode.
    const std::string mode = asciiUpper(*graphics);
    if (mode == "GR" || mode == "RIP")
        f.ansi = true;
    else if (mode == "NG" || mode == "7E")
        f.ansi = false;
    else
        return problemAt(
            l, 20, "graphics mode '" + std::string(*graphics) + "' is none of GR, RIP, NG, 7E");
    DropFileReading r;
    r.file = f;
    return r;
}

} // namespace

DropFileReading readDropFileText(std::string_view name, std::string_view text) {
    Lines l{name, {}};
    for (const std::string_view line : linesOf(text))
        l.lines.push_back(line);
    if (l.lines.empty()) return problemAt(l, 1, "missing: the file is empty");
    const std::string_view first = *lineOf(l, 1);
    if (first.size() >= 3 && equalIgnoringAsciiCase(first.substr(0, 3), "COM"))
        return readDoorSys(l);
    // Whatever non-negative number stands here selects the DOOR32.SYS parser, so a first line of 7
    // is reported as a wrong comm type and not as an unknown layout.
    if (numberOf(first)) return readDoor32(l);
    return problemAt(l, 1,
                     "'" + std::string(first) +
                         "' begins neither DOOR32.SYS (a comm type) nor DOOR.SYS (COMn:)");
}

// The drop file under its name in any case: a BBS on Linux may write
// door32.sys where the door's set-up says DOOR32.SYS.
std::string foundPath(const std::string& path) {
    FilePlace place;
    // A place that cannot be opened leaves the path as it was, and the read that follows reports
    // the failure.
    if (openPlace(path, place) != 0) return path;
    const std::string found = findFileName(place.dirFd, place.name);
    if (found == place.name) return path;
    // Only the name at the path's end is exchanged: doors/DOOR32.SYS becomes doors/door32.sys
    // where that is the name found.
    return path.substr(0, path.size() - place.name.size()) + found;
}

DropFileReading readDropFile(const std::string& path) {
    std::string text, why;
    if (!readSmallTextFile(foundPath(path), kMaxDropFile, text, why)) {
        DropFileReading r;
        // The problem names the path the caller gave, not the spelling found on disk.
        r.problem = path + ": " + why;
        return r;
    }
    return readDropFileText(path, text);
}
