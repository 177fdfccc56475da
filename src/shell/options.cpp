#include "shell/options.h"

#include "langfile/catalogue.h"
#include "shell/program.h"

#include <algorithm>
#include <string_view>

namespace {

// A language number of one or two digits, or else the path of a language
// file: both name one.
bool namesALanguageFile(const std::string& word) {
    return !word.empty();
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
    if (word == "--text") return Action::Text;
    if (word == "--merge") return Action::Merge;
    if (word == "--template") return Action::Template;
    if (word == "--update") return Action::Update;
    if (word == "--kept") return Action::Kept;
    return std::nullopt;
}

// "43,44" or "20-24,43": entry numbers and ranges of them, each 1 to 61.
std::optional<std::vector<int>> entryList(std::string_view list) {
    std::vector<int> out;
    const auto number = [](std::string_view digits) -> std::optional<int> {
        if (digits.empty() || digits.size() > 2 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        const int n = std::stoi(std::string(digits));
        if (n < 1 || n > kEntryCount) return std::nullopt;
        return n;
    };
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        const std::size_t dash = item.find('-');
        const auto first = number(item.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : number(item.substr(dash + 1));
        if (!first || !last || *last < *first) return std::nullopt;
        for (int e = *first; e <= *last; ++e)
            out.push_back(e);
        if (comma == std::string_view::npos) return out;
        list.remove_prefix(comma + 1);
    }
}

} // namespace

std::optional<Options> parseOptions(std::span<const std::string> words, std::string& problem) {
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
        if ((o.action == Action::Export && (name == "--source" || name == "--language")) ||
            ((o.action == Action::Template || o.action == Action::Update) && name == "--source")) {
            const auto v = value();
            if (!v) {
                problem = "option '" + name + "' needs a value";
                return std::nullopt;
            }
            if (name == "--source") {
                if (!namesALanguageFile(*v)) {
                    problem = "option '--source' needs a language number or a path";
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
        } else if (o.action == Action::Check &&
                   (name == "--spell" || name == "--words" || name == "--source")) {
            const auto v = value();
            if (!v || v->empty()) {
                problem = "option '" + name + "' needs a value";
                return std::nullopt;
            }
            (name == "--spell" ? o.spell : name == "--words" ? o.words : o.source) = *v;
        } else if (o.action == Action::Import && eq == std::string::npos &&
                   (w == "--use-fuzzy" || w == "--dry-run" || w == "--transliterate")) {
            (w == "--use-fuzzy" ? o.useFuzzy
             : w == "--dry-run" ? o.dryRun
                                : o.transliterate) = true;
        } else if (o.action == Action::Import && name == "--entries") {
            const auto v = value();
            const auto list = v ? entryList(*v) : std::nullopt;
            if (!list) {
                problem = "'--entries' takes entry numbers from 1 to " +
                          std::to_string(kEntryCount) + ", such as 43,44 or 20-24";
                return std::nullopt;
            }
            o.entries = *list;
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
    // Files that git hands over, by path: not language numbers.
    if (o.action == Action::Text || o.action == Action::Merge) {
        const std::size_t least = o.action == Action::Text ? 1 : 3;
        const std::size_t most = o.action == Action::Text ? 1 : 4;
        if (operands.size() < least || operands.size() > most) {
            problem = o.action == Action::Text ? "'--text' takes one FILE"
                                               : "'--merge' takes BASE OURS THEIRS [NAME]";
            return std::nullopt;
        }
        o.paths = operands;
        return o;
    }
    if (o.action == Action::Update) {
        if (operands.size() != 1) {
            problem = "'--update' takes one PO FILE";
            return std::nullopt;
        }
        // The file is rewritten where it is: standard input has no place.
        if (operands[0] == "-") {
            problem = "'--update' rewrites its PO FILE in place, not standard input";
            return std::nullopt;
        }
        o.file = operands[0];
        return o;
    }
    if (o.action == Action::Template) {
        if (operands.size() > 1) {
            problem = "a second FILE '" + operands[1] + "'";
            return std::nullopt;
        }
        if (!operands.empty()) o.file = operands[0];
        return o;
    }
    if (operands.empty()) {
        problem = "'" + words[0] + "' needs a language number (or a language file's path)";
        return std::nullopt;
    }
    const std::size_t numbers = o.action == Action::Check ? operands.size() : 1;
    for (std::size_t k = 0; k < numbers; ++k) {
        if (!namesALanguageFile(operands[k])) {
            problem = "an empty word is neither a language number nor a path";
            return std::nullopt;
        }
        o.numbers.push_back(operands[k]);
    }
    if (o.action == Action::Check) {
        if ((o.words || o.source) && !o.spell) {
            problem =
                std::string(o.words ? "'--words'" : "'--source'") + " goes with '--spell DICT'";
            return std::nullopt;
        }
        return o;
    }
    if (o.action == Action::Kept) {
        if (operands.size() > 1) {
            problem = "a second language number '" + operands[1] + "'";
            return std::nullopt;
        }
        return o;
    }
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
