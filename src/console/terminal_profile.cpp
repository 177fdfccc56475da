/*
 * Picks how text is encoded for a terminal and converts single lines accordingly. The choice runs
 * from the strongest source to the weakest: an exact override, then the terminal's name, then the
 * locale's character set. profileFromEnvironment only gathers those three strings, so the choice
 * itself depends on nothing but its arguments. The resulting profile later steers lineForTerminal.
 */
#include "console/terminal_profile.h"

#include "base/cp437.h"
#include "base/text.h"

#include <cstdlib>
#include <string_view>

namespace {

std::string lower(const char* s) {
    return asciiLower(std::string_view(s != nullptr ? s : ""));
}

// substr stops at the end of s, so a string shorter than the prefix simply compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

} // namespace

TerminalProfile chooseTerminalProfile(const char* term, const char* override, const char* codeset,
                                      std::string& warning) {
    warning.clear();
    if (override != nullptr) {
        // Compared exactly, unlike TERM, which is lowercased first: "BBS" gets the warning and
        // falls through to TERM.
        const std::string o = override;
        if (o == "syncterm") return kSynctermProfile;
        if (o == "bbs") return kBbsProfile;
        if (o == "unicode") return kUnicodeProfile; // also over a CP437 locale
        warning =
            "quilmor: QUILMOR_TERMINAL=" + o + " is not syncterm, bbs or unicode; TERM decides";
    }
    const std::string t = lower(term);
    if (t == "syncterm" || startsWith(t, "syncterm-")) return kSynctermProfile;
    if (t == "ansi-bbs" || t == "ansi" || t == "ansi.sys" || t == "pcansi" ||
        startsWith(t, "pcansi-"))
        return kBbsProfile;
    const std::string cs = lower(codeset);
    // The locale changes the character set alone; the dialect and other flags stay those of the
    // Unicode profile.
    TerminalProfile p = kUnicodeProfile;
    p.cp437 = cs == "ibm437" || cs == "cp437";
    return p;
}

TerminalProfile profileFromEnvironment(std::string& warning) {
    const std::string codeset = localeCodeset();
    return chooseTerminalProfile(std::getenv("TERM"), std::getenv("QUILMOR_TERMINAL"),
                                 codeset.c_str(), warning);
}

std::string lineForTerminal(const TerminalProfile& profile, std::span<const std::uint8_t> text) {
    std::string out;
    for (std::uint8_t c : text) {
        if (profile.cp437) {
            out += c < 32 || c == 127 ? '?' : static_cast<char>(c);
        } else {
            char buf[4];
            // buf has no terminating NUL, so the length appendUtf8 returns bounds what is
            // appended.
            out.append(buf, static_cast<std::size_t>(appendUtf8(cp437ToUnicode(c), buf)));
        }
    }
    return out;
}
