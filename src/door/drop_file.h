// The drop file a BBS writes for a door: how the caller is connected, who
// they are, how long they have, whether their terminal speaks ANSI. Read by
// its content, whatever its name: DOOR32.SYS (the comm type, a digit, on its
// first line) or DOOR.SYS (the port, COMn:, on its first).
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class DropLine {
    Local,           // the sysop at the board's own terminal
    TelnetSocket,    // the caller's telnet socket, inherited from the BBS
    StandardStreams, // the caller on standard input and output
};

struct DropFile {
    DropLine line = DropLine::Local;
    int socket = -1; // TelnetSocket: the descriptor
    std::string userName, alias;
    std::string node;     // the board's node the caller is on, as the file gives it; may be empty
    int minutesLeft = -1; // -1: the file gives no limit
    bool ansi = true;     // false: a plain ASCII terminal, which cannot show the editor
};

struct DropFileReading {
    std::optional<DropFile> file;
    std::string problem; // no file: "NAME: line K: why"
};

DropFileReading readDropFileText(std::string_view name, std::string_view text);

// The drop file at path, through the file layer.
DropFileReading readDropFile(const std::string& path);
