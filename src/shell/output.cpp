#include "shell/output.h"

#include "base/text.h"

#include "base/cp437_text.h"
#include "console/console_text.h"
#include "console/terminal_profile.h"

#include <cerrno>
#include <cstring>

namespace {

// A sysop on a BBS terminal reads the messages in its character set too.
bool cp437Terminal() {
    static const bool cp437 = [] {
        std::string warning; // the editor's to give; the commands name no terminal
        return profileFromEnvironment(warning).cp437;
    }();
    return cp437;
}

// The first failure of each stream, kept until the end.
int stdoutError = 0, stderrError = 0;

void keepFirstError(std::FILE* to) {
    int& error = to == stdout ? stdoutError : stderrError;
    if (error == 0 && std::ferror(to)) error = errno != 0 ? errno : EIO;
}

} // namespace

void say(std::FILE* to, const std::string& line) {
    const std::string safe = withControlsEscaped(line);
    // A Windows console shows every character, whatever its code page.
    if (writeConsoleText(to, safe + "\r\n")) return;
    const std::string text = cp437Terminal() ? utf8ToCp437Line(safe) : safe;
    std::fwrite(text.data(), 1, text.size(), to);
    std::fputc('\n', to);
    keepFirstError(to);
}

void emit(std::FILE* to, std::string_view text) {
    if (writeConsoleText(to, text)) return;
    std::fwrite(text.data(), 1, text.size(), to);
    keepFirstError(to);
}

int finishOutput(int status, int failureStatus) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) keepFirstError(stdout);
    if (stdoutError == 0 && std::fclose(stdout) != 0) stdoutError = errno != 0 ? errno : EIO;
    if (stdoutError != 0) {
        say(stderr, std::string("quilmor: standard output: ") + std::strerror(stdoutError));
        status = failureStatus;
    }
    errno = 0;
    if (std::fflush(stderr) != 0 || std::ferror(stderr)) keepFirstError(stderr);
    if (stderrError != 0) status = failureStatus;
    return status;
}
