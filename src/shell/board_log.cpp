#include "shell/board_log.h"

#include "base/text.h"

#include <cstdio>

namespace {

// The local time with its offset from UTC, as ISO 8601 has it.
std::string localTime(std::time_t now) {
    std::tm local = *std::localtime(&now);
    std::tm utc = *std::gmtime(&now);
    utc.tm_isdst = local.tm_isdst; // the offset is then mktime's difference
    const long offset = static_cast<long>(std::difftime(std::mktime(&local), std::mktime(&utc)));
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[8];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60 % 100,
                  minutes % 60);
    return std::string(when) + zone;
}

// A name from the drop file as one word of the log: quoted, and every byte
// that could break the line or fake another field written as \xNN.
std::string escaped(const std::string& name) {
    std::string out = "\"";
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F || c == '"' || c == '\\') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

std::string boardLogLine(const BoardLog& log, const std::string& message, std::time_t now) {
    std::string line = localTime(now);
    if (!log.node.empty())
        line += " node " + (log.node.find_first_not_of("0123456789") == std::string::npos
                                ? log.node
                                : escaped(log.node));
    if (!log.caller.empty()) line += " " + escaped(log.caller);
    // What the message carries from outside (a drop file's bytes, a path)
    // is shown, never obeyed by whatever shows the log.
    return line + " quilmor: " + withControlsEscaped(message);
}

void writeBoardLog(const BoardLog& log, const std::string& message) {
    const std::string line = boardLogLine(log, message, std::time(nullptr)) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void writeBoardLogText(const BoardLog& log, const std::string& begins, const std::string& text,
                       const std::string& ends) {
    std::string lines = boardLogLine(log, begins, std::time(nullptr)) + "\n" + text;
    if (!text.empty() && text.back() != '\n') lines += "\n";
    lines += boardLogLine(log, ends, std::time(nullptr)) + "\n";
    // One write: another node's lines, appended to the same log, go
    // before or after it, not into it.
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    std::fflush(stderr);
}
