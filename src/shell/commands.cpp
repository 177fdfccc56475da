#include "shell/commands.h"

#include "console/terminal_profile.h"
#include "interchange/po_glyphs.h"
#include "interchange/po_import.h"
#include "interchange/po_reader.h"
#include "interchange/po_writer.h"
#include "langfile/checks.h"
#include "langfile/language_file.h"
#include "langfile/safe_write.h"
#include "shell/program.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kHelp =
    "Usage: quilmor N\n"
    "       quilmor --export N [--source M] [--language CODE] [FILE]\n"
    "       quilmor --import N [--use-fuzzy] [--dry-run] FILE\n"
    "       quilmor --check N [N...]\n"
    "       quilmor --help | --version\n"
    "\n"
    "N and M are language numbers of one or two digits, used as typed: 5 is\n"
    "PALVEK5.LNG and 05 is PALVEK05.LNG, in the current directory.\n"
    "\n"
    "  N                  edit PALVEK<N>.LNG full-screen (the built-in English\n"
    "                     texts when it does not exist yet)\n"
    "  --export N         write PALVEK<N>.LNG as a PO file to FILE, or to\n"
    "                     standard output when FILE is missing or -\n"
    "    --source M       take the msgids from PALVEK<M>.LNG, not English\n"
    "    --language CODE  the Language header (default und)\n"
    "  --import N FILE    take the translations of a PO file (- for standard\n"
    "                     input) into PALVEK<N>.LNG\n"
    "    --use-fuzzy      take fuzzy translations too\n"
    "    --dry-run        check and report, but write nothing\n"
    "  --check N...       report the mistakes found in language files\n"
    "  --help             show this help\n"
    "  --version          show the version\n"
    "\n"
    "Environment: TERM syncterm (or syncterm-*) and ansi-bbs, ansi, ansi.sys,\n"
    "pcansi (or pcansi-*) choose the BBS terminal profiles (code page 437,\n"
    "ANSI.SYS colours and keys); QUILMOR_TERMINAL=syncterm, bbs or unicode\n"
    "overrides TERM; an IBM437 or CP437 locale (LC_CTYPE) sends code page 437.\n"
    "\n"
    "Exit status: 0 done; 1 the work could not be done, or --check found\n"
    "something; 2 a usage error, or --check could not check a file.\n";

enum class Action { Help, Version, Export, Import, Check };

struct Options {
    Action action = Action::Help;
    std::vector<std::string> numbers;
    std::optional<std::string> source;
    std::string language;
    std::optional<std::string> file;
    bool useFuzzy = false;
    bool dryRun = false;
};

// A sysop on a BBS terminal reads the messages in its character set too.
bool cp437Terminal() {
    static const bool cp437 = [] {
        std::string warning; // the editor's to give; the commands name no terminal
        return profileFromEnvironment(warning).cp437;
    }();
    return cp437;
}

// Messages are made in UTF-8 and leave in the terminal's character set.
void say(std::FILE* to, const std::string& line) {
    std::fputs(cp437Terminal() ? utf8ToCp437Line(line).c_str() : line.c_str(), to);
    std::fputc('\n', to);
}

// Texts of the file (code page 437) as they are shown in a message.
std::string shown(std::string_view cp437) {
    return glyphsToUtf8(cp437);
}

bool isNumber(const std::string& word) {
    return isLanguageNumber(makeCounted<80>(word));
}

// A language code as headers carry it: ll, ll_CC, ll@variant and the like.
bool isLanguageCode(const std::string& code) {
    if (code.empty() || code.size() > 35) return false;
    return std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '@' || c == '.';
    });
}

std::optional<Action> actionOf(std::string_view word) {
    if (word == "--help") return Action::Help;
    if (word == "--version") return Action::Version;
    if (word == "--export") return Action::Export;
    if (word == "--import") return Action::Import;
    if (word == "--check") return Action::Check;
    return std::nullopt;
}

// The options of the words, or the one problem that makes them unusable.
std::optional<Options> parse(std::span<const std::string> words, std::string& problem) {
    Options o;
    const auto action = actionOf(words[0]);
    if (!action) {
        problem = "unknown option '" + words[0] + "'";
        return std::nullopt;
    }
    o.action = *action;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (optionsEnded || w.size() < 3 || w.compare(0, 2, "--") != 0) {
            if (w == "--" && !optionsEnded) {
                optionsEnded = true;
                continue;
            }
            operands.push_back(w);
            continue;
        }
        const auto eq = w.find('=');
        const std::string name = w.substr(0, eq);
        const auto value = [&]() -> std::optional<std::string> {
            if (eq != std::string::npos) return w.substr(eq + 1);
            if (i + 1 < words.size()) return words[++i];
            return std::nullopt;
        };
        if (o.action == Action::Export && (name == "--source" || name == "--language")) {
            const auto v = value();
            if (!v) {
                problem = "option '" + name + "' needs a value";
                return std::nullopt;
            }
            if (name == "--source") {
                if (!isNumber(*v)) {
                    problem = "'" + *v + "' is not a language number (one or two digits)";
                    return std::nullopt;
                }
                o.source = *v;
            } else {
                if (!isLanguageCode(*v)) {
                    problem = "'" + *v + "' is not a language code (such as de or pt_BR)";
                    return std::nullopt;
                }
                o.language = *v;
            }
        } else if (o.action == Action::Import && eq == std::string::npos &&
                   (w == "--use-fuzzy" || w == "--dry-run")) {
            (w == "--use-fuzzy" ? o.useFuzzy : o.dryRun) = true;
        } else {
            problem = "unknown option '" + w + "' for '" + words[0] + "'";
            return std::nullopt;
        }
    }
    if (o.action == Action::Help || o.action == Action::Version) {
        if (!operands.empty()) {
            problem = "'" + words[0] + "' takes no operand, not '" + operands[0] + "'";
            return std::nullopt;
        }
        return o;
    }
    if (operands.empty()) {
        problem = "'" + words[0] + "' needs a language number";
        return std::nullopt;
    }
    const std::size_t numbers = o.action == Action::Check ? operands.size() : 1;
    for (std::size_t k = 0; k < numbers; ++k) {
        if (!isNumber(operands[k])) {
            problem = "'" + operands[k] + "' is not a language number (one or two digits)";
            return std::nullopt;
        }
        o.numbers.push_back(operands[k]);
    }
    if (o.action == Action::Check) return o;
    if (operands.size() > 1) o.file = operands[1];
    if (operands.size() > 2) {
        problem = "a second FILE '" + operands[2] + "'";
        return std::nullopt;
    }
    if (o.action == Action::Import && !o.file) {
        problem = "'--import' needs a PO file (- for standard input)";
        return std::nullopt;
    }
    return o;
}

// Why an inspected file has no texts to give, or nothing when it has.
std::optional<std::string> whyNoTexts(const FileInspection& f) {
    switch (f.kind) {
    case FileKind::TooShort: return "Read error !";
    case FileKind::ForeignSignature: return "No correct language file-format !";
    case FileKind::Unusable: return f.reason;
    default: return std::nullopt;
    }
}

EntryTexts textsOf(const FileInspection& f) {
    EntryTexts t{};
    for (int e = 1; e <= kEntryCount; ++e) {
        if (f.kind == FileKind::Language)
            t[e] = recordText(f.record, e);
        else
            t[e].assign(defaultTextOf(e));
    }
    return t;
}

bool writeAllTo(int fd, std::string_view data) {
    return writeFully(fd, {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
}

bool readAllFrom(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

int exportCommand(const Options& o) {
    const FileInspection file = inspectLanguageFile(o.numbers[0]);
    if (const auto why = whyNoTexts(file)) {
        say(stderr, "quilmor: " + file.name + ": " + *why);
        return 1;
    }
    PoExport po;
    po.fileName = languageFileNameFor(o.numbers[0]);
    po.language = o.language;
    po.translated = file.kind == FileKind::Language;
    if (po.translated) po.revisionDate = formatPoDate(file.modified);
    po.translation = textsOf(file);
    po.source = textsOf(FileInspection{});
    std::optional<FileInspection> source;
    if (o.source) {
        source = inspectLanguageFile(*o.source);
        if (source->kind == FileKind::Missing) {
            say(stderr, "quilmor: " + source->name + ": " + std::strerror(ENOENT));
            return 1;
        }
        if (const auto why = whyNoTexts(*source)) {
            say(stderr, "quilmor: " + source->name + ": " + *why);
            return 1;
        }
        const EntryTexts texts = textsOf(*source);
        // An empty text cannot be a msgid; the English one stands in.
        for (int e = 1; e <= kEntryCount; ++e)
            if (texts[e].length > 0) po.source[e] = texts[e];
        po.sourceIsEnglish = false;
    }
    const std::string text = writePo(po);
    if (!o.file || *o.file == "-") {
        if (!writeAllTo(STDOUT_FILENO, text)) {
            say(stderr, std::string("quilmor: standard output: ") + std::strerror(errno));
            return 1;
        }
        return 0;
    }
    // Never over the language file itself, under whatever name.
    struct stat st {};
    const bool exists = ::stat(o.file->c_str(), &st) == 0;
    const FileInspection* read[] = {&file, source ? &*source : nullptr};
    for (const FileInspection* f : read) {
        if (exists && f != nullptr && f->kind == FileKind::Language &&
            static_cast<unsigned long long>(st.st_dev) == f->device &&
            static_cast<unsigned long long>(st.st_ino) == f->inode) {
            say(stderr, "quilmor: " + *o.file + ": is the language file " + f->name);
            return 1;
        }
    }
    std::string error;
    bool ok;
    if (exists && !S_ISREG(st.st_mode)) { // a device or a pipe takes the text as it is
        const int fd = ::open(o.file->c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        ok = fd >= 0 && writeAllTo(fd, text);
        error = std::strerror(errno);
        if (fd >= 0 && ::close(fd) != 0 && ok) {
            ok = false;
            error = std::strerror(errno);
        }
    } else {
        ok = replaceFileContents(
            *o.file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, error);
    }
    if (!ok) {
        say(stderr, "quilmor: " + *o.file + ": " + error);
        return 1;
    }
    return 0;
}

std::string describeProblem(const std::string& from, const ImportProblem& p) {
    if (p.line > 0) return from + ":" + std::to_string(p.line) + ": " + p.text;
    if (p.entry > 0) return from + ": entry " + std::to_string(p.entry) + ": " + p.text;
    return from + ": " + p.text;
}

// Whether a real import could write the file, for --dry-run.
std::optional<std::string> whyNotWritable(const FileInspection& f) {
    if (f.kind == FileKind::Language && !f.reason.empty()) return f.reason;
    if (f.kind == FileKind::Missing && ::faccessat(AT_FDCWD, ".", W_OK, AT_EACCESS) != 0)
        return std::string(std::strerror(errno));
    return std::nullopt;
}

const std::string* waitingFor = nullptr;

void sayWaiting(int waitedMs) {
    if (waitedMs == 0)
        say(stderr, "quilmor: " + *waitingFor + ": another process is saving it; waiting ...");
    const timespec pause{0, 20 * 1000000L};
    ::nanosleep(&pause, nullptr);
}

int importCommand(const Options& o) {
    const bool fromStdin = *o.file == "-";
    const std::string from = fromStdin ? "<stdin>" : *o.file;
    std::string text;
    {
        const int fd =
            fromStdin ? STDIN_FILENO : ::open(o.file->c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && !fromStdin && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) errno = EISDIR;
        const bool ok = fd >= 0 && errno != EISDIR && readAllFrom(fd, text);
        const int err = errno;
        if (fd >= 0 && !fromStdin) ::close(fd);
        if (!ok) {
            say(stderr, "quilmor: " + from + ": " + std::strerror(err));
            return 1;
        }
    }
    // Read and written under the lock every save takes: an import and an
    // editor, or two imports, never interleave.
    const std::string name = inspectLanguageFile(o.numbers[0]).name;
    waitingFor = &name;
    saveLockWait = sayWaiting;
    const bool locked = holdSaveLock(name);
    struct Release {
        bool held;
        ~Release() {
            if (held) releaseSaveLock();
            saveLockWait = nullptr;
            waitingFor = nullptr;
        }
    } release{locked};
    if (!locked) {
        say(stderr, "quilmor: " + name + ": not saved: " + saveFailureReason());
        return 1;
    }
    const FileInspection file = inspectFileNamed(name);
    if (const auto why = whyNoTexts(file)) {
        say(stderr, "quilmor: " + file.name + ": " + *why);
        return 1;
    }
    const EntryTexts current = textsOf(file);
    const ImportResult r = importPo(readPo(text), current, o.useFuzzy);
    if (!r.problems.empty()) {
        for (const ImportProblem& p : r.problems)
            say(stderr, describeProblem(from, p));
        return 1;
    }
    if (r.changedCount > 0) {
        if (o.dryRun) {
            if (const auto why = whyNotWritable(file)) {
                say(stderr, "quilmor: " + file.name + ": not saved: " + *why);
                return 1;
            }
        } else {
            adoptLanguageFile(file);
            entries.currentText = r.texts;
            if (!saveLanguageFile()) {
                say(stderr, "quilmor: " + file.name + ": not saved: " + saveFailureReason());
                return 1;
            }
            for (const OverwrittenEntry& lost : overwrittenEntries())
                say(stderr, file.name + ": entry " + std::to_string(lost.entry) + ": replaced \"" +
                                shown(lost.lost.view()) + "\" saved meanwhile");
        }
    }
    std::string summary = file.name + ": " + std::to_string(r.changedCount) + " of " +
                          std::to_string(kEntryCount) + " entries changed";
    if (r.fuzzySkipped > 0) summary += ", " + std::to_string(r.fuzzySkipped) + " fuzzy skipped";
    say(stderr, summary);
    // What the new texts got wrong, while the translator is still at it.
    for (const Finding& f : checkTexts(r.texts))
        if (r.changed[f.entry] || (f.related != 0 && r.changed[f.related]))
            say(stderr, file.name + ": entry " + std::to_string(f.entry) +
                            ": warning: " + shown(f.message));
    return 0;
}

int checkCommand(const Options& o) {
    int status = 0;
    for (const std::string& n : o.numbers) {
        const FileInspection file = inspectLanguageFile(n);
        if (file.kind == FileKind::Unusable) {
            say(stderr, "quilmor: " + file.name + ": " + file.reason);
            status = 2;
            continue;
        }
        const std::vector<Finding> found = checkLanguageFile(file);
        for (const Finding& f : found)
            say(stdout, file.name + ": " +
                            (f.entry > 0 ? "entry " + std::to_string(f.entry) + ": " : "") +
                            shown(f.message));
        const std::size_t count = found.size();
        say(stdout,
            file.name + ": " +
                (count == 0 ? std::string("no findings")
                            : std::to_string(count) + (count == 1 ? " finding" : " findings")));
        if (count > 0 && status == 0) status = 1;
    }
    std::fflush(stdout);
    return status;
}

} // namespace

int runCommand(std::span<const std::string> words) {
    std::string problem;
    const auto o = parse(words, problem);
    if (!o) {
        say(stderr, "quilmor: " + problem);
        say(stderr, "Try 'quilmor --help'.");
        return 2;
    }
    int status = 0;
    switch (o->action) {
    case Action::Help: std::fputs(kHelp, stdout); break;
    case Action::Version: say(stdout, "quilmor 1.0"); break;
    case Action::Export: status = exportCommand(*o); break;
    case Action::Import: status = importCommand(*o); break;
    case Action::Check: status = checkCommand(*o); break;
    }
    if (std::fflush(stdout) != 0 && status == 0) status = 1;
    return status;
}
