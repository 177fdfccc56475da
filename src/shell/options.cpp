/*
 * Turns the command words into one Options value, or into one message saying why they can't be
 * used. The first word picks the action; the remaining words are then split into options, checked
 * against a table of rules for that action, and operands, which wait in a list. Once all the
 * options are in, the operands are read by one of two functions, depending on whether the action
 * works on language files. Each step returns false with the problem filled in, and the first such
 * step ends the parse.
 */
#include "shell/options.h"

#include "langfile/catalogue.h"
#include "shell/program.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

// A language number of one or two digits, or else the path of a language
// file: both name one.
bool namesALanguageFile(const std::string& word) {
    // Refuses just the empty word. Whether the number or path leads to a file is not looked at
    // here.
    return !word.empty();
}

// A language code as headers carry it: ll, ll_CC, ll@variant and the like.
bool isLanguageCode(const std::string& code) {
    if (code.empty() || code.size() > 35) return false;
    // Plain ranges instead of isalnum keep the answer the same in every locale: "pt_BR" passes,
    // "pt BR" fails on its space.
    return std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '@' || c == '.';
    });
}

constexpr std::pair<std::string_view, Action> kActions[] = {
    {"--help", Action::Help},     {"--version", Action::Version},   {"--export", Action::Export},
    {"--import", Action::Import}, {"--check", Action::Check},       {"--text", Action::Text},
    {"--merge", Action::Merge},   {"--template", Action::Template}, {"--update", Action::Update},
    {"--kept", Action::Kept},
};

// Matches the whole word: a shortened "--exp" names no action.
std::optional<Action> actionOf(std::string_view word) {
    for (const auto& [name, action] : kActions)
        if (word == name) return action;
    return std::nullopt;
}

// "43,44" or "20-24,43": entry numbers and ranges of them, each 1 to 61.
std::optional<std::vector<int>> entryList(std::string_view list) {
    // Entries stay in the order given and repeats are kept: "43,20-22" gives 43, 20, 21, 22, and
    // "5,5" gives 5 twice.
    std::vector<int> out;
    const auto number = [](std::string_view digits) -> std::optional<int> {
        // At most two characters, all of them digits, so std::stoi below can neither throw nor
        // overflow, and signs and spaces are refused.
        if (digits.empty() || digits.size() > 2 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        const int n = std::stoi(std::string(digits));
        if (n < 1 || n > kEntryCount) return std::nullopt;
        return n;
    };
    while (true) {
        const std::size_t comma = list.find(',');
        // With no comma left, npos makes substr take the whole rest, so the last item needs no
        // case of its own.
        const std::string_view item = list.substr(0, comma);
        const std::size_t dash = item.find('-');
        const auto first = number(item.substr(0, dash));
        // A single number is a range that ends where it starts. In "1-2-3" the part after the
        // first dash is "2-3", which is no number, so the item is refused.
        const auto last = dash == std::string_view::npos ? first : number(item.substr(dash + 1));
        // A backward range such as "24-20" is refused, not turned round.
        if (!first || !last || *last < *first) return std::nullopt;
        for (int e = *first; e <= *last; ++e)
            out.push_back(e);
        // The end is tested before the comma is removed, so "43," goes round once more with an
        // empty item and is refused.
        if (comma == std::string_view::npos) return out;
        list.remove_prefix(comma + 1);
    }
}

// What an option does with what it takes (the value, or nothing for a
// flag): false with the problem.
using TakeOption = bool (*)(Options& o, const std::optional<std::string>& value,
                            std::string& problem);

// Returns false at all times, so that a caller can set the problem and fail in one return
// statement.
bool needsValue(std::string_view name, std::string& problem) {
    problem = "option '" + std::string(name) + "' needs a value";
    return false;
}

bool takeSource(Options& o, const std::optional<std::string>& v, std::string& problem) {
    if (!v) return needsValue("--source", problem);
    // A missing value was caught above; this catches one given as empty, as in "--source=".
    if (!namesALanguageFile(*v)) {
        problem = "option '--source' needs a language number or a path";
        return false;
    }
    o.source = *v;
    return true;
}

bool takeLanguage(Options& o, const std::optional<std::string>& v, std::string& problem) {
    if (!v) return needsValue("--language", problem);
    if (!isLanguageCode(*v)) {
        problem = "'" + *v + "' is not a language code (such as de or pt_BR)";
        return false;
    }
    o.language = *v;
    return true;
}

// --check's options take a word that is not empty.
template <std::optional<std::string> Options::*field, const char* name>
bool takeCheckValue(Options& o, const std::optional<std::string>& v, std::string& problem) {
    // Here a missing and an empty value get the same message, unlike in takeSource.
    if (!v || v->empty()) return needsValue(name, problem);
    o.*field = *v;
    return true;
}
// Named arrays, because a string literal can't be a template argument.
constexpr char kSpell[] = "--spell", kWords[] = "--words", kSource[] = "--source";

template <bool Options::*field>
bool takeFlag(Options& o, const std::optional<std::string>&, std::string&) {
    // The value is ignored: ruleOf finds no rule for a flag written with "=", so none gets here.
    o.*field = true;
    return true;
}

bool takeEntries(Options& o, const std::optional<std::string>& v, std::string& problem) {
    // A missing value and a malformed list both end up as an empty optional and share one message.
    const auto list = v ? entryList(*v) : std::nullopt;
    if (!list) {
        problem = "'--entries' takes entry numbers from 1 to " + std::to_string(kEntryCount) +
                  ", such as 43,44 or 20-24";
        return false;
    }
    // Replaces the list, so of two --entries options the later one counts.
    o.entries = *list;
    return true;
}

// One bit for each action, by its place in the enum, so that a rule can hold a set of them in one
// unsigned.
constexpr unsigned bit(Action a) {
    return 1u << static_cast<unsigned>(a);
}

// Each option: its name, the actions it goes with, whether it takes a value
// (as --name=VALUE or as the next word; a flag takes no "="), and what it
// does with it.
struct OptionRule {
    std::string_view name;
    unsigned actions;
    bool takesValue;
    TakeOption take;
};
// "--source" has two rows with different take functions. Their action sets must not overlap, since
// ruleOf returns the first row that fits.
constexpr OptionRule kOptionRules[] = {
    {"--source", bit(Action::Export) | bit(Action::Template) | bit(Action::Update), true,
     takeSource},
    {"--language", bit(Action::Export), true, takeLanguage},
    {"--spell", bit(Action::Check), true, takeCheckValue<&Options::spell, kSpell>},
    {"--words", bit(Action::Check), true, takeCheckValue<&Options::words, kWords>},
    {"--source", bit(Action::Check), true, takeCheckValue<&Options::source, kSource>},
    {"--use-fuzzy", bit(Action::Import), false, takeFlag<&Options::useFuzzy>},
    {"--dry-run", bit(Action::Import), false, takeFlag<&Options::dryRun>},
    {"--transliterate", bit(Action::Import), false, takeFlag<&Options::transliterate>},
    {"--entries", bit(Action::Import), true, takeEntries},
};

// Null covers three cases alike: an unknown name, an option of another action, and a flag given
// with "=". The pointer is into the constant table, so it outlives the name passed in.
const OptionRule* ruleOf(Action action, std::string_view name, bool hasEquals) {
    for (const OptionRule& r : kOptionRules)
        if (r.name == name && (r.actions & bit(action)) != 0 && (r.takesValue || !hasEquals))
            return &r;
    return nullptr;
}

// The options of words[1...] into o, the other words into operands; false
// with the problem.
bool takeOptions(std::span<const std::string> words, Options& o, std::vector<std::string>& operands,
                 std::string& problem) {
    bool optionsEnded = false;
    // Starts at 1 because words[0] is the action itself.
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        // The size test makes "-" an operand, which can stand for standard input, and lets "--"
        // through to the test below. A word with a single dash, such as "-x", is an operand too.
        if (optionsEnded || w.size() < 3 || w.compare(0, 2, "--") != 0) {
            if (w == "--" && !optionsEnded) {
                // Just the first "--" is dropped; whatever follows it is an operand, even another
                // "--" or a name that starts with dashes.
                optionsEnded = true;
                continue;
            }
            operands.push_back(w);
            continue;
        }
        const auto eq = w.find('=');
        const OptionRule* rule = ruleOf(o.action, w.substr(0, eq), eq != std::string::npos);
        if (rule == nullptr) {
            problem = "unknown option '" + w + "' for '" + words[0] + "'";
            return false;
        }
        std::optional<std::string> value;
        // The value is what follows the first "=", so "--words=a=b" gives "a=b". Without "=" the
        // next word is taken whatever it looks like, even "--spell", and ++i keeps it from being
        // read again. With no next word the value stays empty and take reports it.
        if (rule->takesValue && eq != std::string::npos)
            value = w.substr(eq + 1);
        else if (rule->takesValue && i + 1 < words.size())
            value = words[++i];
        if (!rule->take(o, value, problem)) return false;
    }
    return true;
}

// The operands of the commands that take files by path, or none.
bool takePaths(const std::string& command, const std::vector<std::string>& operands, Options& o,
               std::string& problem) {
    switch (o.action) {
    case Action::Help:
    case Action::Version:
        if (operands.empty()) return true;
        problem = "'" + command + "' takes no operand, not '" + operands[0] + "'";
        return false;
    case Action::Text:
    case Action::Merge: {
        // Files that git hands over, by path: not language numbers.
        const std::size_t least = o.action == Action::Text ? 1 : 3;
        const std::size_t most = o.action == Action::Text ? 1 : 4;
        if (operands.size() < least || operands.size() > most) {
            problem = o.action == Action::Text ? "'--text' takes one FILE"
                                               : "'--merge' takes BASE OURS THEIRS [NAME]";
            return false;
        }
        o.paths = operands;
        return true;
    }
    case Action::Update:
        if (operands.size() != 1) {
            problem = "'--update' takes one PO FILE";
            return false;
        }
        // The file is rewritten where it is: standard input has no place.
        if (operands[0] == "-") {
            problem = "'--update' rewrites its PO FILE in place, not standard input";
            return false;
        }
        o.file = operands[0];
        return true;
    case Action::Template:
        if (operands.size() > 1) {
            problem = "a second FILE '" + operands[1] + "'";
            return false;
        }
        if (!operands.empty()) o.file = operands[0];
        return true;
    default: return true;
    }
}

// The operands of the commands on language files: the numbers (or paths),
// then a FILE for --export and --import.
bool takeLanguageFiles(const std::string& command, const std::vector<std::string>& operands,
                       Options& o, std::string& problem) {
    if (operands.empty()) {
        problem = "'" + command + "' needs a language number (or a language file's path)";
        return false;
    }
    // --check takes any number of language files; the others take one, and what follows it is
    // judged below.
    const std::size_t numbers = o.action == Action::Check ? operands.size() : 1;
    for (std::size_t k = 0; k < numbers; ++k) {
        if (!namesALanguageFile(operands[k])) {
            problem = "an empty word is neither a language number nor a path";
            return false;
        }
        o.numbers.push_back(operands[k]);
    }
    if (o.action == Action::Check) {
        // Can be tested only now, after all options are read, since --spell may come after the
        // options that depend on it.
        if ((o.words || o.source) && !o.spell) {
            problem =
                std::string(o.words ? "'--words'" : "'--source'") + " goes with '--spell DICT'";
            return false;
        }
        return true;
    }
    if (o.action == Action::Kept) {
        if (operands.size() <= 1) return true;
        problem = "a second language number '" + operands[1] + "'";
        return false;
    }
    // A third operand still fails just below; the half-filled Options is then dropped by
    // parseOptions.
    if (operands.size() > 1) o.file = operands[1];
    if (operands.size() > 2) {
        problem = "a second FILE '" + operands[2] + "'";
        return false;
    }
    // --export may go without a FILE, --import may not.
    if (o.action == Action::Import && !o.file) {
        problem = "'--import' needs a PO file (- for standard input)";
        return false;
    }
    return true;
}

// Decides which of the two operand readers parseOptions calls; an action left out here goes to
// takePaths.
bool onLanguageFiles(Action a) {
    return a == Action::Export || a == Action::Import || a == Action::Check || a == Action::Kept;
}

} // namespace

// words must hold at least the action word, as words[0] is read unchecked. problem has a meaning
// only when nothing is returned.
std::optional<Options> parseOptions(std::span<const std::string> words, std::string& problem) {
    Options o;
    const auto action = actionOf(words[0]);
    if (!action) {
        problem = "unknown option '" + words[0] + "'";
        return std::nullopt;
    }
    // Set before the options are read, because takeOptions looks up its rules by o.action.
    o.action = *action;
    std::vector<std::string> operands;
    if (!takeOptions(words, o, operands, problem)) return std::nullopt;
    const bool ok = onLanguageFiles(o.action) ? takeLanguageFiles(words[0], operands, o, problem)
                                              : takePaths(words[0], operands, o, problem);
    if (!ok) return std::nullopt;
    return o;
}
