// The commands' grammar: the words after the program's name, as the shell
// passed them, into one action and its operands, or the one problem that
// makes them unusable.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

enum class Action { Help, Version, Export, Import, Check, Text, Merge, Template, Update, Kept };

struct Options {
    Action action = Action::Help;
    std::vector<std::string> numbers;
    std::optional<std::string> source;
    std::string language;
    std::optional<std::string> file;
    std::vector<std::string> paths; // --text FILE; --merge BASE OURS THEIRS [NAME]
    bool useFuzzy = false;
    bool dryRun = false;
    std::vector<int> entries; // --import --entries: the entries named, in order
    bool transliterate = false;
    std::optional<std::string> spell; // --check: the dictionary
    std::optional<std::string> words; // --check: the sysop's own word list
};

std::optional<Options> parseOptions(std::span<const std::string> words, std::string& problem);
