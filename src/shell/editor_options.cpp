/*
 * Turns the command line before the language number into an EditorSession. prepareEditorOptions
 * first collects the option values and checks the words against each other, then prepareDoor sets
 * up the line and limits from a drop file, and only then are the reference texts and the
 * dictionary opened. Every step reports through a status: -1 lets the editor run, and 2 means the
 * reason has been told already. The session keeps pointers to argv's words and to the caller's
 * texts, so both must outlive it.
 */
#include "shell/editor_options.h"

#include "console/line_setup.h"

#include "base/counted_string.h"
#include "door/drop_file.h"
#include "interchange/spell_check.h"
#include "langfile/language_document.h"
#include "os/file_io.h"
#include "os/file_system.h"
#include "shell/output.h"
#include "shell/program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// Returning the status lets a check say its reason and leave in one statement.
int refuse(const std::string& why) {
    say(stderr, "quilmor: " + why);
    return 2;
}

// A wrong use of the options, told as any other option's.
int usageError(const std::string& why) {
    say(stderr, "quilmor: " + why);
    say(stderr, "Try 'quilmor --help'.");
    return 2;
}

bool isNumber(const std::string& word) {
    return isLanguageNumber(makeCounted<80>(word));
}

// At most four digits keep std::stoi within range, and a sign is refused as a non-digit: "0" gives
// 0 and "9999" gives 9999, while "", "-5" and "10000" give nothing.
std::optional<int> minutesOf(const std::string& word) {
    if (word.empty() || word.size() > 4 ||
        word.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(word);
}

// A door's limit unless --idle says otherwise.
constexpr int kDoorIdleMinutes = 15;

// Told to a caller whose terminal cannot show the editor, on their line.
constexpr std::string_view kNeedsAnsi =
    "This editor needs a terminal that speaks ANSI. Switch your terminal to ANSI "
    "and call again.\r\n";

// A door's refusal, in the board's log where standard error is one.
int refuseInLog(const BoardLog& log, const std::string& why) {
    if (!log.on) return refuse(why);
    writeBoardLog(log, why);
    return 2;
}

// The line and limits a drop file gives; -1, or the exit status.
int prepareDoor(const std::string& path, EditorSession& session) {
    const DropFileReading reading = readDropFile(path);
    BoardLog& log = session.limits.log;
    // Set before the first refusal, so that a drop file that cannot be read is already reported in
    // the log when standard error is not a terminal.
    log.on = !isatty(STDERR_FILENO);
    if (!reading.file) return refuseInLog(log, reading.problem);
    const DropFile& f = *reading.file;
    log.node = f.node;
    log.caller = !f.alias.empty() ? f.alias : f.userName;
    session.limits.minutesLeft = f.minutesLeft;
    session.limits.idleMinutes = kDoorIdleMinutes;
    // Where the plain refusal for a terminal without ANSI goes: standard output, unless the drop
    // file names a socket.
    int callerFd = STDOUT_FILENO;
    if (f.line == DropLine::TelnetSocket) {
        // The number is only what the drop file claims, so it is tested before it becomes the
        // caller's line.
        if (!lineIsSocket(f.socket))
            return refuseInLog(log, path + ": line 2: " + std::to_string(f.socket) +
                                        " is no socket this program was given");
        session.line.socketFd = callerFd = f.socket;
        session.line.remote = true;
    } else if (f.line == DropLine::StandardStreams) {
        session.line.remote = true;
        // The caller is remote either way; the socket is set only where standard input is one, and
        // is otherwise left as it was.
        if (lineIsSocket(STDIN_FILENO)) session.line.socketFd = STDIN_FILENO;
    }
    // Whose kept edits: every node runs as one user, so the drop file tells.
    session.limits.caller = log.caller;
    session.limits.remote = session.limits.callersLine = session.line.remote;
    // The caller's socket is theirs: standard error goes to the board.
    if (session.line.socketFd >= 0) log.on = true;
    if (!f.ansi) {
        // The caller reads what to change on their own line, and the log gets the reason. A failed
        // write is ignored, as the run ends with 2 regardless.
        [[maybe_unused]] const bool told = writeFully(callerFd, bytesOf(kNeedsAnsi));
        return refuseInLog(log,
                           path + ": the caller's terminal is plain ASCII; the editor needs ANSI");
    }
    return -1;
}

} // namespace

int prepareEditorOptions(int argc, const char* const* argv, EntryTexts& texts,
                         EditorSession& session) {
    std::optional<std::string> reference, dictionary, words, door, idle;
    int at = 1;
    // Options go in pairs of name and value, hence the step of 2. With "quilmor --idle 5 12", at
    // is 1 for --idle, then 3, where "12" names no option and the loop stops with at on N.
    for (; at < argc; at += 2) {
        const std::string name = argv[at];
        if (name == "--reader") { // the only one without a value
            session.choices.reader = true;
            // With the loop's own step of 2 this moves on by one word.
            --at;
            continue;
        }
        if (name == "--open") { // a path in place of N: the last of the options
            if (at + 1 >= argc) return usageError("'--open' needs the path of a language file");
            if (at + 2 < argc) return usageError("'--open PATH' takes no N after it");
            session.openPath = argv[at + 1];
            // Says that no N is left, so the checks below that read argv[at] do not apply.
            at = argc;
            break;
        }
        // A repeated option overwrites its slot, so the last value given counts.
        std::optional<std::string>* slot = name == "--reference" ? &reference
                                           : name == "--spell"   ? &dictionary
                                           : name == "--words"   ? &words
                                           : name == "--door"    ? &door
                                           : name == "--idle"    ? &idle
                                                                 : nullptr;
        // The first word that is no option ends them and is tested as N below.
        if (slot == nullptr) break;
        if (at + 1 >= argc) {
            if (name == "--reference")
                return usageError("'--reference' needs a language number M, then N");
            return usageError("option '" + name + "' needs a value");
        }
        *slot = argv[at + 1];
    }
    // The words ran out before N. "--reference 3" ends here too, because the 3 was taken as M, and
    // so it gets a message of its own.
    if (at >= argc && !session.openPath) {
        if (reference) return usageError("'--reference' needs a language number M, then N");
        return usageError("the editor needs a language number N");
    }
    if (at + 1 < argc)
        return usageError("a second language number '" + std::string(argv[at + 1]) + "'");
    // M may be a path too; N is the editor's own language number.
    if (reference && reference->empty())
        return usageError("'--reference' needs a language number M, then N");
    if (!session.openPath && !isNumber(argv[at]))
        return usageError("'" + std::string(argv[at]) +
                          "' is not a language number (one or two digits)");
    if (words && !dictionary) return usageError("'--words' goes with '--spell DICT'");
    std::optional<int> idleMinutes;
    // The test is on the optional, not on the number, so "0" passes and only a word that minutesOf
    // rejects is refused.
    if (idle && !(idleMinutes = minutesOf(*idle)))
        return usageError("'--idle' needs a number of minutes, 0 for none");
    if (door) {
        const int refused = prepareDoor(*door, session);
        if (refused >= 0) return refused;
    }
    // Must follow prepareDoor, which sets the door's 15 minutes: "--idle 5" then replaces them
    // with 5, and "--idle 0" stores -1 for no limit.
    if (idleMinutes) session.limits.idleMinutes = *idleMinutes > 0 ? *idleMinutes : -1;
    if (reference) {
        const FileInspection f = inspectLanguageFileNamed(*reference);
        if (f.kind != FileKind::Language) {
            const std::string why = whyNoTexts(f);
            return refuse(f.name + ": " + (why.empty() ? std::strerror(ENOENT) : why));
        }
        texts = recordTexts(f.record);
        // Points into the caller's object, not into the inspection, which ends with this block.
        session.choices.reference = &texts;
    }
    if (dictionary) {
        SpellRequest request;
        request.dictionary = *dictionary;
        std::string why;
        if (!addWordLists(words ? &*words : nullptr, request.words, why)) return refuse(why);
        SpellOutcome outcome;
        // The last step that can refuse, so no later return leaves an opened speller behind.
        session.choices.speller = openSpellChecker(request, outcome);
        if (session.choices.speller == nullptr) return refuse(outcome.problem);
        session.choices.dictionaryName = outcome.dictionaryName;
    }
    // The editor sees none of the options: "quilmor --reader 12" becomes "quilmor 12", and with
    // --open just the program's name.
    if (session.openPath)
        session.args.assign({argv[0]});
    else
        session.args.assign({argv[0], argv[at]});
    return -1;
}
