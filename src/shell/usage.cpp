/*
 * Holds the help text and puts it together. kUsage and kExitStatus are broken into lines by hand.
 * The paragraph between them, on unsaved edits, has pieces in the system's own words, so its
 * length is not fixed and wrapped breaks it at run time. usageText joins the three and returns
 * them without printing.
 */
#include "shell/usage.h"

#include "os/system_words.h"

#include <algorithm>
#include <string_view>

// The extern declaration in the header gives this constant external linkage; a const pointer at
// namespace scope would otherwise be local to this file. The pieces are one literal, so each line
// needs its own newline, and the last one leaves an empty line before the paragraph usageText
// adds. Letters outside ASCII are written as their UTF-8 bytes. The blank after each such escape
// matters: a hexadecimal digit there would be read as part of it.
const char* const kUsage =
    "Usage: quilmor N\n"
    "       quilmor [--reader] [--reference M] [--spell DICT [--words FILE]] N\n"
    "       quilmor --door DROPFILE [--idle MINUTES] N\n"
    "       quilmor [--reader] [--reference M] --open PATH\n"
    "       quilmor --export N [--source M] [--language CODE] [FILE]\n"
    "       quilmor --template [--source M] [FILE]\n"
    "       quilmor --update [--source M] FILE\n"
    "       quilmor --import N [--use-fuzzy] [--dry-run] [--entries LIST]\n"
    "                          [--transliterate] FILE\n"
    "       quilmor --check N [N...] [--spell DICT [--words FILE] [--source M]]\n"
    "       quilmor --kept N\n"
    "       quilmor --text FILE\n"
    "       quilmor --merge BASE OURS THEIRS [NAME]\n"
    "       quilmor --help | --version\n"
    "\n"
    "N and M are language numbers of one or two digits, used as typed: 5 is\n"
    "PALVEK5.LNG and 05 is PALVEK05.LNG, in the current directory. To the\n"
    "options, anything else is the path of a language file (a git stage file,\n"
    "a backup); the editor itself takes numbers only.\n"
    "\n"
    "  N                  edit PALVEK<N>.LNG full-screen (the built-in English\n"
    "                     texts when it does not exist yet)\n"
    "  --reference M N    edit PALVEK<N>.LNG with the texts of PALVEK<M>.LNG as\n"
    "                     the examples on row 1\n"
    "  --spell DICT N     edit PALVEK<N>.LNG, naming on row 25 a word of the\n"
    "                     entry just edited that DICT does not know\n"
    "  --open PATH        edit the language file at PATH, whatever its name (on\n"
    "                     Windows also a file Explorer hands over)\n"
    "  --door DROPFILE N  edit PALVEK<N>.LNG as a BBS door, for the caller that\n"
    "                     DROPFILE (DOOR32.SYS or DOOR.SYS) names: on their\n"
    "                     telnet socket or on standard input and output\n"
    "  --idle MINUTES N   end the editor after that long without a key (15 on a\n"
    "                     door, none otherwise; 0 for none)\n"
    "  --reader N         edit PALVEK<N>.LNG with the lines a screen reader\n"
    "                     speaks (also QUILMOR_READER=1): the entry's number,\n"
    "                     limit and text on row 3, the mode and length while\n"
    "                     editing, the save question alone, the outcome after\n"
    "                     the screen\n"
    "  --export N         write PALVEK<N>.LNG as a PO file to FILE, or to\n"
    "                     standard output when FILE is missing or -\n"
    "    --source M       take the msgids from PALVEK<M>.LNG, not English\n"
    "    --language CODE  the Language header (default und)\n"
    "  --template         the PO template of the English texts (or M's), every\n"
    "                     msgstr empty, to FILE or standard output\n"
    "  --update FILE      bring a PO file up to date with the English texts (or\n"
    "                     M's): translations kept, changed ones fuzzy\n"
    "  --import N FILE    take the translations of a PO file (- for standard\n"
    "                     input) into PALVEK<N>.LNG\n"
    "    --use-fuzzy      take fuzzy translations too\n"
    "    --dry-run        check and report, but write nothing\n"
    "    --entries LIST   take only these entries (43,44 or 20-24), each with\n"
    "                     the texts and hot keys that go with it\n"
    "    --transliterate  put letters and marks code page 437 lacks to their\n"
    "                     nearest form (\xC5\x82 as l, \xE2\x80\x9E as \", \xE2\x80\xA6 as ...), "
    "each listed\n"
    "  --check N...       report the mistakes found in language files\n"
    "    --spell DICT     and the words hunspell's dictionary DICT (de_DE, or a\n"
    "                     path) does not know, besides quilmor.words here\n"
    "    --words FILE     more words to accept, one a line\n"
    "    --source M       the texts translated from, besides English: a text\n"
    "                     still equal to its source is not checked, and its\n"
    "                     source's words are known in it\n"
    "  --kept N           list the kept edits of PALVEK<N>.LNG that wait, for whom,\n"
    "                     from when, and what each would change in the file now\n"
    "  --text FILE        a language file as lines of text, for git's diffs\n"
    "                     (textconv); FILE is a path\n"
    "  --merge BASE OURS THEIRS [NAME]\n"
    "                     git's merge driver (%O %A %B %P): the texts merged\n"
    "                     entry by entry into OURS; 1 when both sides changed\n"
    "                     one entry differently (OURS's text stays)\n"
    "  --help             show this help\n"
    "  --version          show the version\n"
    "\n"
    "Environment: TERM syncterm (or syncterm-*) and ansi-bbs, ansi, ansi.sys,\n"
    "pcansi (or pcansi-*) choose the BBS terminal profiles (code page 437,\n"
    "ANSI.SYS colours and keys); QUILMOR_TERMINAL=syncterm, bbs or unicode\n"
    "overrides TERM; an IBM437 or CP437 locale (LC_CTYPE) sends code page 437.\n"
    "\n";

namespace {

// Kept out of wrapped, which breaks at blanks alone and would count these newlines as characters
// of a word.
constexpr const char* kExitStatus =
    "Exit status: 0 done; 1 the work could not be done, or --check found\n"
    "something; 2 a usage error, or --check could not check a file.\n";

// A paragraph cut into lines of at most width characters at its blanks.
std::string wrapped(std::string_view text, std::size_t width) {
    // out holds the finished lines, line the one being filled. Lengths are in bytes, so a letter
    // of two bytes in UTF-8 counts twice and its line breaks a little early.
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        // After the last blank find gives npos, which min turns into the text's size, so the last
        // word ends with the text.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        // The 1 is the blank before the word. At width 74 a line of 70 still takes a word of 3 (70
        // + 1 + 3 = 74), but one of 4 starts a new line. An empty line takes a word of whatever
        // length, so a word wider than the limit stands whole on its own line, with no empty line
        // before it.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        // Two blanks in a row give an empty word, which adds one blank inside a line and nothing
        // at its start.
        line += (line.empty() ? "" : " ") + std::string(word);
        // Steps over the blank. After the last word at becomes size + 1, which ends the loop.
        at = end + 1;
    }
    // The last line is still waiting in line here; an empty text gives a single newline.
    return out + line + "\n";
}

} // namespace

std::string usageText() {
    // The first operand has to be a std::string, since two character pointers cannot be added.
    // wrapped ends its last line itself, so the newline after it makes the empty line before the
    // exit status. At 74 the paragraph stays within an 80-column screen.
    return std::string(kUsage) +
           wrapped(std::string("When the editor ends without a leave (the line drops, the "
                               "time or idle limit, a caller's Ctrl-C on a door or over ssh, ") +
                       kStoppedFromOutside +
                       "), unsaved edits are kept for the caller, beside PALVEK<N>.LNG (or in " +
                       kUserKeptEditsPlace +
                       "); the editor offers them at the caller's next start, and --import of "
                       "the kept file takes in every entry nobody saved since, naming the "
                       "others.",
                   74) +
           "\n" + kExitStatus;
}
