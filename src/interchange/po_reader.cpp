#include "interchange/po_reader.h"

#include "base/text.h"
#include "os/file_io.h"
#include "os/file_system.h"
#include "os/path_names.h"
#include "os/shared_library.h"

#include <gettext-po.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iconv.h>
#include <map>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// The library is opened when a PO file is first read, not when the program
// starts: the editor's start-up and memory stay what they are without it.
constexpr const char* kLibrary = QUILMOR_LIBRARY("libgettextpo.so.0", "libgettextpo-0.dll");

struct Gettext {
    decltype(&po_file_read) fileRead;
    decltype(&po_file_free) fileFree;
    decltype(&po_file_domain_header) domainHeader;
    decltype(&po_header_field) headerField;
    decltype(&po_message_iterator) iterator;
    decltype(&po_message_iterator_free) iteratorFree;
    decltype(&po_next_message) next;
    decltype(&po_message_msgctxt) msgctxt;
    decltype(&po_message_msgid) msgid;
    decltype(&po_message_msgid_plural) msgidPlural;
    decltype(&po_message_msgstr) msgstr;
    decltype(&po_message_is_obsolete) isObsolete;
    decltype(&po_message_is_fuzzy) isFuzzy;
    decltype(&po_message_prev_msgid) prevMsgid;
    decltype(&po_message_prev_msgctxt) prevMsgctxt;
    decltype(&po_file_write) fileWrite; // null where the library has none
};

// The library's functions, or null with the reason in error.
const Gettext* loadGettext(std::string& error) {
#ifdef QUILMOR_STATIC_GETTEXTPO
    // Linked in (the Windows build): every function is there.
    (void)error;
    static const Gettext linked{
        &po_file_read,
        &po_file_free,
        &po_file_domain_header,
        &po_header_field,
        &po_message_iterator,
        &po_message_iterator_free,
        &po_next_message,
        &po_message_msgctxt,
        &po_message_msgid,
        &po_message_msgid_plural,
        &po_message_msgstr,
        &po_message_is_obsolete,
        &po_message_is_fuzzy,
        &po_message_prev_msgid,
        &po_message_prev_msgctxt,
        &po_file_write,
    };
    return &linked;
#endif
    static Gettext g;
    static std::string failure;
    static const bool loaded = [] {
        void* lib = openSharedLibrary(kLibrary, failure);
        if (lib == nullptr) return false;
        const bool all = bindSymbol(lib, "po_file_read_v3", g.fileRead) &&
                         bindSymbol(lib, "po_file_free", g.fileFree) &&
                         bindSymbol(lib, "po_file_domain_header", g.domainHeader) &&
                         bindSymbol(lib, "po_header_field", g.headerField) &&
                         bindSymbol(lib, "po_message_iterator", g.iterator) &&
                         bindSymbol(lib, "po_message_iterator_free", g.iteratorFree) &&
                         bindSymbol(lib, "po_next_message", g.next) &&
                         bindSymbol(lib, "po_message_msgctxt", g.msgctxt) &&
                         bindSymbol(lib, "po_message_msgid", g.msgid) &&
                         bindSymbol(lib, "po_message_msgid_plural", g.msgidPlural) &&
                         bindSymbol(lib, "po_message_msgstr", g.msgstr) &&
                         bindSymbol(lib, "po_message_is_obsolete", g.isObsolete) &&
                         bindSymbol(lib, "po_message_is_fuzzy", g.isFuzzy) &&
                         bindSymbol(lib, "po_message_prev_msgid", g.prevMsgid) &&
                         bindSymbol(lib, "po_message_prev_msgctxt", g.prevMsgctxt);
        if (!all) failure = std::string(kLibrary) + " lacks a function this program uses";
        if (!bindSymbol(lib, "po_file_write_v2", g.fileWrite)) g.fileWrite = nullptr;
        return all;
    }();
    if (!loaded) error = "cannot read PO files: " + failure;
    return loaded ? &g : nullptr;
}

// gettext reports through callbacks, and a fatal one must not return; the
// read is one call, so its problems are gathered here for that call.
PoContents* current = nullptr;
std::jmp_buf fatalExit;

void gatherProblem(int severity, std::size_t line, const char* text) {
    if (severity == PO_SEVERITY_WARNING || current == nullptr) return;
    std::string t = text != nullptr ? text : "error";
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    current->problems.push_back({line == static_cast<std::size_t>(-1) ? 0 : line, t});
}

extern "C" void onError(int severity, po_message_t, const char*, std::size_t line, std::size_t, int,
                        const char* text) {
    gatherProblem(severity, line, text);
    if (severity == PO_SEVERITY_FATAL_ERROR) std::longjmp(fatalExit, 1);
}

// Two places, as for a duplicated message: the first names the fault, the
// second where the message was first defined; both are told, as msgfmt does.
extern "C" void onError2(int severity, po_message_t, const char*, std::size_t line, std::size_t,
                         int, const char* text, po_message_t, const char*, std::size_t line2,
                         std::size_t, int, const char* text2) {
    gatherProblem(severity, line, text);
    if (text2 != nullptr && *text2 != '\0') gatherProblem(severity, line2, text2);
    if (severity == PO_SEVERITY_FATAL_ERROR) std::longjmp(fatalExit, 1);
}

// gettext reads a path only: the text goes to an anonymous file in memory,
// or, where there is none, to an unnamed file in the temporary directory.
// gettext reads only paths: the text goes to an anonymous file, named by
// its descriptor through /proc; where there is no /proc, to a file of ours
// in the temporary directory, removed once read.
struct Handover {
    int fd = -1;
    std::string path;
    bool named = false; // a file of ours under path, to remove
};

// Where our temporaries go: $TMPDIR, else $TEMP (which Windows sets), else
// /tmp.
std::string temporaryDirectory() {
    for (const char* name : {"TMPDIR", "TEMP"})
        if (const char* dir = std::getenv(name); dir != nullptr && *dir != '\0') return dir;
    return "/tmp";
}

int openNamedTemporary(std::string& path) {
    const std::string base = temporaryDirectory();
    static unsigned counter = 0;
    for (int tries = 0; tries < 100; ++tries) {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        path = joinPath(base, "quilmor-po-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(++counter) + "-" + std::to_string(ts.tv_nsec));
        const int fd = fileSystem.openat(AT_FDCWD, path.c_str(),
                                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

void release(Handover& h) {
    if (h.named) fileSystem.unlinkat(AT_FDCWD, h.path.c_str(), 0);
    closeQuietly(h.fd);
    h = Handover{};
}

Handover handOver(std::string_view text, std::string& why) {
    Handover h;
    h.fd = fileSystem.memfdCreate("quilmor-po", MFD_CLOEXEC);
    if (h.fd < 0) {
        h.fd = fileSystem.openat(AT_FDCWD, temporaryDirectory().c_str(),
                                 O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    }
    if (h.fd >= 0) {
        h.path = "/proc/self/fd/" + std::to_string(h.fd);
        if (fileSystem.faccessat(AT_FDCWD, h.path.c_str(), R_OK, 0) != 0) release(h);
    }
    if (h.fd < 0) {
        h.fd = openNamedTemporary(h.path);
        if (h.fd < 0) {
            why = "cannot hand the text to gettext: no /proc, and no temporary file in " +
                  h.path.substr(0, lastPathSeparator(h.path)) + ": " + std::strerror(errno);
            h = Handover{};
            return h;
        }
        h.named = true;
    }
    if (!writeFully(h.fd, bytesOf(text))) {
        why = std::string("cannot hand the text to gettext: ") + std::strerror(errno);
        release(h);
    }
    return h;
}

std::string charsetOf(const Gettext& gt, const char* header) {
    if (header == nullptr) return "UTF-8";
    char* type = gt.headerField(header, "Content-Type");
    if (type == nullptr) return "UTF-8";
    std::string t = type;
    std::free(type);
    const auto at = t.find("charset=");
    if (at == std::string::npos) return "UTF-8";
    std::string cs = t.substr(at + 8);
    const auto end = cs.find_first_of(" \t;");
    if (end != std::string::npos) cs.resize(end);
    // A template's placeholder declares nothing.
    if (cs.empty() || cs == "CHARSET") return "UTF-8";
    return cs;
}

bool isUtf8Name(const std::string& cs) {
    return equalIgnoringAsciiCase(cs, "UTF-8") || equalIgnoringAsciiCase(cs, "UTF8");
}

// Converts one string to UTF-8; false when the bytes are not of the charset.
bool toUtf8(iconv_t cd, const char* in, std::string& out) {
    out.clear();
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        out = in;
        return true;
    }
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::size_t left = std::strlen(in);
    char* src = const_cast<char*>(in);
    char buf[256];
    while (left > 0) {
        char* dst = buf;
        std::size_t room = sizeof buf;
        const std::size_t r = ::iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
    }
    char* dst = buf;
    std::size_t room = sizeof buf;
    ::iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buf, static_cast<std::size_t>(dst - buf));
    return true;
}

void collect(const Gettext& gt, po_file_t file, PoContents& out) {
    // The header comes as a copy of its own, despite its const type.
    const char* header = gt.domainHeader(file, nullptr);
    const std::string charset = charsetOf(gt, header);
    out.charset = charset;
    if (header != nullptr) {
        out.header = header;
        if (char* project = gt.headerField(header, "Project-Id-Version")) {
            out.project = project;
            std::free(project);
        }
    }
    std::free(const_cast<char*>(header));
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    if (!isUtf8Name(charset)) {
        cd = ::iconv_open("UTF-8", charset.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            out.problems.push_back({0, charset, PoProblemKind::UnknownCharset});
            return;
        }
    }
    po_message_iterator_t it = gt.iterator(file, nullptr);
    std::size_t order = 0;
    while (po_message_t m = gt.next(it)) {
        const char* ctx = gt.msgctxt(m);
        const char* id = gt.msgid(m);
        if (ctx == nullptr && *id == '\0' && gt.isObsolete(m) == 0) { // the header
            out.headerFuzzy = gt.isFuzzy(m) != 0;
            continue;
        }
        PoMessage msg;
        msg.order = order++;
        msg.fuzzy = gt.isFuzzy(m) != 0;
        msg.plural = gt.msgidPlural(m) != nullptr;
        const char* str = msg.plural ? "" : gt.msgstr(m);
        std::string c;
        bool ok = toUtf8(cd, id, msg.msgid) && toUtf8(cd, str, msg.msgstr);
        if (ctx != nullptr) {
            ok = ok && toUtf8(cd, ctx, c);
            msg.context = c;
        }
        if (const char* previous = gt.prevMsgid(m)) {
            std::string p;
            ok = ok && toUtf8(cd, previous, p);
            msg.previousMsgid = p;
        }
        if (const char* previous = gt.prevMsgctxt(m)) {
            std::string p;
            ok = ok && toUtf8(cd, previous, p);
            msg.previousContext = p;
        }
        if (ok && gt.isObsolete(m)) {
            out.obsolete.push_back(std::move(msg));
            continue;
        }
        if (!ok) {
            out.problems.push_back({0, charset, PoProblemKind::NotInCharset,
                                    ctx ? std::optional<std::string>(ctx) : std::nullopt});
            continue;
        }
        out.messages.push_back(std::move(msg));
    }
    gt.iteratorFree(it);
    if (cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd);
}

// Where each message stands: gettext gives no line for a message, so it is
// found in the text (the first line of each string is enough here).
struct Block {
    std::string context, msgid;
    bool hasContext = false;
    std::size_t contextLine = 0, msgidLine = 0, msgstrLine = 0;
    std::vector<std::string> flags; // of its "#," lines, fuzzy left out
    std::string comments;           // of its "# " lines, each ending in a newline
    bool obsolete = false;
    std::optional<std::string> keptBase; // of its "#. base: " line
};

// The flags of a "#," line, added to flags.
void addFlags(std::string_view l, std::vector<std::string>& flags) {
    l.remove_prefix(2);
    while (!l.empty()) {
        const auto comma = l.find(',');
        std::string_view flag = l.substr(0, comma);
        while (!flag.empty() && (flag.front() == ' ' || flag.front() == '\t'))
            flag.remove_prefix(1);
        while (!flag.empty() && (flag.back() == ' ' || flag.back() == '\t' || flag.back() == '\r'))
            flag.remove_suffix(1);
        if (!flag.empty() && flag != "fuzzy") flags.emplace_back(flag);
        if (comma == std::string_view::npos) break;
        l.remove_prefix(comma + 1);
    }
}

std::string firstString(std::string_view l) {
    const auto open = l.find('"');
    std::string out;
    for (std::size_t i = open == std::string_view::npos ? l.size() : open + 1;
         i < l.size() && l[i] != '"'; ++i)
        out += l[i] == '\\' && i + 1 < l.size() ? l[++i] : l[i];
    return out;
}

// A string as our writer escapes it; gettext's other escapes as gettext
// reads them.
std::string unescaped(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        switch (c) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        default:
            if (c >= '0' && c <= '7') {
                int v = c - '0';
                for (int k = 0; k < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7';
                     ++k)
                    v = v * 8 + (s[++i] - '0');
                out += static_cast<char>(v);
            } else {
                out += c;
            }
        }
    }
    return out;
}

// The string of a line ending in one: `#. base: "..."`.
std::optional<std::string> baseOf(std::string_view l) {
    constexpr std::string_view mark = "#. base: \"";
    if (!l.starts_with(mark) || l.size() < mark.size() + 1 || l.back() != '"') return std::nullopt;
    return unescaped(l.substr(mark.size(), l.size() - mark.size() - 1));
}

std::vector<Block> blocksOf(std::string_view text) {
    std::vector<Block> out;
    // Of the message to come: gettext's library gives a message's comments
    // only in a copy it never frees, so they are read here.
    std::vector<std::string> flags;
    std::string comments;
    std::optional<std::string> keptBase;
    std::size_t line = 0;
    for (std::string_view l : linesOf(text)) {
        ++line;
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        const bool obsolete = l.starts_with("#~ ");
        if (obsolete) l.remove_prefix(3);
        if (l.starts_with("#,")) {
            addFlags(l, flags);
        } else if (const auto base = baseOf(l)) {
            keptBase = base;
        } else if (l == "#" || l.starts_with("# ") || l.starts_with("#\t")) {
            comments.append(l.substr(l.size() > 1 ? 2 : 1)).append("\n");
        } else if (l.starts_with("msgctxt ")) {
            out.push_back({firstString(l),
                           {},
                           true,
                           line,
                           0,
                           0,
                           std::move(flags),
                           std::move(comments),
                           obsolete,
                           std::move(keptBase)});
            flags.clear();
            comments.clear();
            keptBase.reset();
        } else if (l.starts_with("msgid ")) {
            if (out.empty() || out.back().msgidLine != 0 || out.back().obsolete != obsolete) {
                out.push_back({});
                out.back().flags = std::move(flags);
                out.back().comments = std::move(comments);
                out.back().obsolete = obsolete;
                out.back().keptBase = std::move(keptBase);
                flags.clear();
                comments.clear();
                keptBase.reset();
            }
            out.back().msgid = firstString(l);
            out.back().msgidLine = line;
        } else if (l.starts_with("msgstr") && !out.empty() && out.back().msgstrLine == 0) {
            out.back().msgstrLine = line;
        }
    }
    return out;
}

// The header's comments, and those of the messages without a context:
// these in their order, as gettext gives them.
void placeWithoutContext(const std::vector<Block>& blocks, PoContents& out) {
    std::vector<const Block*> plain;
    bool header = true;
    for (const Block& b : blocks) {
        if (b.obsolete || b.hasContext) continue;
        if (header && b.msgid.empty()) {
            out.headerComments = b.comments;
            header = false;
            continue;
        }
        header = false;
        plain.push_back(&b);
    }
    std::size_t next = 0;
    for (PoMessage& m : out.messages) {
        if (m.context) continue;
        if (next == plain.size()) break;
        m.flags = plain[next]->flags;
        m.comments = plain[next++]->comments;
    }
}

// Lines for the messages and for the first definition of a duplicate,
// which gettext names without one: that message's msgstr, as msgfmt says.
void placeLines(std::string_view text, PoContents& out) {
    const std::vector<Block> blocks = blocksOf(text);
    // The blocks of each context in their order, and how many of them the
    // messages have taken (a duplicate takes the next).
    std::map<std::string, std::vector<const Block*>> byContext;
    for (const Block& b : blocks)
        if (!b.obsolete && b.hasContext) byContext[b.context].push_back(&b);
    std::map<std::string, std::size_t> used;
    for (PoMessage& m : out.messages) {
        if (!m.context) continue;
        const auto found = byContext.find(*m.context);
        const std::size_t k = used[*m.context]++;
        if (found == byContext.end() || k >= found->second.size()) continue;
        const Block& b = *found->second[k];
        m.line = b.contextLine;
        m.flags = b.flags;
        m.comments = b.comments;
        m.keptBase = b.keptBase;
    }
    placeWithoutContext(blocks, out);
    // The obsolete ones in their order, as gettext gives them.
    std::size_t next = 0;
    for (PoMessage& m : out.obsolete) {
        while (next < blocks.size() && !blocks[next].obsolete)
            ++next;
        if (next == blocks.size()) break;
        m.flags = blocks[next].flags;
        m.comments = blocks[next++].comments;
    }
    for (std::size_t i = 1; i < out.problems.size(); ++i) {
        const PoProblem& dupProblem = out.problems[i - 1];
        if (out.problems[i].line != 0 || dupProblem.line == 0 ||
            dupProblem.text.find("duplicate message definition") == std::string::npos)
            continue;
        const auto dup = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) {
            return b.msgidLine == dupProblem.line;
        });
        if (dup == blocks.end()) continue;
        const auto first = std::find_if(blocks.begin(), dup, [&](const Block& b) {
            return b.obsolete == dup->obsolete && b.hasContext == dup->hasContext &&
                   b.context == dup->context && b.msgid == dup->msgid;
        });
        if (first != dup) out.problems[i].line = first->msgstrLine;
    }
}

// The comments, read from the text as it is, in UTF-8 as the strings are.
void convertComments(PoContents& out) {
    if (out.charset.empty() || isUtf8Name(out.charset)) return;
    iconv_t cd = ::iconv_open("UTF-8", out.charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (auto* list : {&out.messages, &out.obsolete})
        for (PoMessage& m : *list) {
            std::string converted;
            if (toUtf8(cd, m.comments.c_str(), converted)) m.comments = std::move(converted);
        }
    std::string converted;
    if (toUtf8(cd, out.headerComments.c_str(), converted))
        out.headerComments = std::move(converted);
    ::iconv_close(cd);
}

// NUL characters, raw or escaped in a string ("\0", "\x00"): gettext's
// library hands texts on as C strings, which would end there without a
// word. One problem for each line that has one.
void findNuls(std::string_view text, PoContents& out) {
    std::size_t line = 0;
    for (const std::string_view l : linesOf(text)) {
        ++line;
        bool nul = l.find('\0') != std::string_view::npos, inString = false;
        const bool comment = !l.empty() && l[0] == '#';
        for (std::size_t i = 0; !comment && !nul && i < l.size(); ++i) {
            if (l[i] == '"') inString = !inString;
            if (!inString || l[i] != '\\' || i + 1 >= l.size()) continue;
            const auto digits = [&](std::size_t from, std::size_t most, auto isDigit) {
                unsigned value = 0, n = 0;
                for (std::size_t k = from; k < l.size() && n < most && isDigit(l[k]); ++k, ++n)
                    value = value * 16 + static_cast<unsigned>(l[k] <= '9' ? l[k] - '0' : 10);
                return std::pair{n, value};
            };
            if (l[i + 1] >= '0' && l[i + 1] <= '7') {
                const auto [n, value] =
                    digits(i + 1, 3, [](char c) { return c >= '0' && c <= '7'; });
                nul = value == 0;
                i += n;
            } else if (l[i + 1] == 'x') {
                const auto [n, value] = digits(i + 2, 2, [](char c) {
                    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                           (c >= 'A' && c <= 'F');
                });
                nul = n > 0 && value == 0;
                i += 1 + n;
            } else {
                ++i; // an escaped quotation mark or backslash
            }
        }
        if (nul) out.problems.push_back({line, {}, PoProblemKind::NulCharacter});
    }
}

// A byte-order mark of UTF-16 or UTF-32, which gettext cannot read: its name.
const char* wideEncoding(std::string_view text) {
    if (text.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4)) return "UTF-32LE";
    if (text.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)) return "UTF-32BE";
    if (text.substr(0, 2) == "\xFF\xFE") return "UTF-16LE";
    if (text.substr(0, 2) == "\xFE\xFF") return "UTF-16BE";
    return nullptr;
}

} // namespace

PoContents readPo(std::string_view text) {
    PoContents out;
    if (const char* wide = wideEncoding(text)) {
        out.problems.push_back({0, wide, PoProblemKind::WideEncoding});
        return out;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    findNuls(text, out);
    if (!out.problems.empty()) return out;
    std::string why;
    const Gettext* gt = loadGettext(why);
    if (gt == nullptr) {
        out.problems.push_back({0, why});
        return out;
    }
    Handover h = handOver(text, why);
    if (h.fd < 0) {
        out.problems.push_back({0, why});
        return out;
    }
    static const po_xerror_handler handler = {onError, onError2};
    current = &out;
    // Nothing with a destructor may live between here and gettext's frames:
    // a fatal error leaves them by longjmp.
    po_file_t volatile file = nullptr;
    if (setjmp(fatalExit) == 0) {
        errno = 0;
        file = gt->fileRead(h.path.c_str(), &handler);
        if (file != nullptr)
            collect(*gt, file, out);
        else if (out.problems.empty()) // it could not even open the text
            out.problems.push_back(
                {0, std::strerror(errno != 0 ? errno : EIO), PoProblemKind::NotAPoFile});
    } else if (out.problems.empty()) {
        out.problems.push_back({0, {}, PoProblemKind::NotAPoFile});
    }
    current = nullptr;
    if (file != nullptr) gt->fileFree(file);
    placeLines(text, out);
    convertComments(out);
    release(h);
    return out;
}

std::optional<std::string> writeAsGettext(std::string_view text) {
    std::string why;
    const Gettext* gt = loadGettext(why);
    if (gt == nullptr || gt->fileWrite == nullptr) return std::nullopt;
    Handover in = handOver(text, why), out = handOver({}, why);
    std::optional<std::string> written;
    if (in.fd >= 0 && out.fd >= 0) {
        static const po_xerror_handler handler = {onError, onError2};
        PoContents problems;
        current = &problems;
        po_file_t volatile file = nullptr;
        volatile bool ok = false;
        if (setjmp(fatalExit) == 0) {
            file = gt->fileRead(in.path.c_str(), &handler);
            ok = file != nullptr && problems.problems.empty() &&
                 gt->fileWrite(file, out.path.c_str(), &handler) != nullptr &&
                 problems.problems.empty();
        }
        current = nullptr;
        if (file != nullptr) gt->fileFree(file);
        std::string back;
        if (ok && readAll(out.fd, back, kMaxPoText)) written = std::move(back);
    }
    release(in);
    release(out);
    return written;
}
