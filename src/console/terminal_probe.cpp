#include "console/terminal_probe.h"

#include "console/line_device.h"
#include "console/line_input.h"
#include "console/line_pacing.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// How long a caller's terminal has to answer the probe where nothing
// answers at all; once the first answer has come, its round trip is how
// long the rest may take.
constexpr int kProbeWaitMs = 500;
constexpr int kLeastRestWaitMs = 50;

void takeProfile(Terminal& terminal, const TerminalProfile& profile) {
    terminal.profile = profile;
    terminal.screen.profile = profile;
    terminal.input.decoder.profile = profile;
}

// The probe's characters: two bytes each in UTF-8, so that a terminal
// speaking it stands one column on for each, one of a byte a cell two.
constexpr int kProbeCharacters = 6;

// The first answer, judged by which expectation its column is nearer, so
// that a character or two split across the terminal's reads (some count
// each byte of one as a cell then) cannot flip it. An answer nearer
// neither, or a VT100 emulation counting bytes (on a line that brings
// them one by one it counts them all), gets the form every terminal shows.
TerminalProfile profileFromAnswer(const CursorReport& r, bool vt100) {
    const int utf8 = 1 + kProbeCharacters, byteACell = 1 + 2 * kProbeCharacters;
    const int toUtf8 = std::abs(r.column - utf8), toBytes = std::abs(r.column - byteACell);
    if (r.row != 1 || toUtf8 == toBytes || std::min(toUtf8, toBytes) > kProbeCharacters / 2)
        return kCallerAsciiProfile;
    if (toUtf8 < toBytes) return kCallerUnicodeProfile;
    return vt100 ? kCallerAsciiProfile : kBbsProfile;
}

// The second: the window's corner, where the client reports no size.
void takeCorner(Terminal& terminal, const CursorReport& r) {
    if (r.column < 1 || r.row < 1) return;
    terminal.probedColumns = r.column;
    terminal.probedRows = r.row;
}

// Answers that come after the wait are the probe's, never keys: where they
// show another profile or size than the screen was drawn for, it is drawn
// again in theirs, unless the caller has chosen meanwhile.
void takeLateAnswers(Terminal& terminal) {
    const KeyDecoder& d = terminal.input.decoder;
    if (d.reportCount <= terminal.answersTaken) return;
    if (terminal.answersTaken == 0 && !terminal.characterSetChosen) {
        const TerminalProfile shown = terminal.profile;
        takeProfile(terminal, profileFromAnswer(d.reports[0], d.vt100Answered));
        if (!(terminal.profile == shown)) repaint(terminal);
    }
    if (d.reportCount >= 2) {
        takeCorner(terminal, d.reports[1]);
        const int columns = terminal.screen.columns, rows = terminal.screen.rows;
        terminal.querySize(terminal);
        if (terminal.screen.columns != columns || terminal.screen.rows != rows) repaint(terminal);
        terminal.afterInput = nullptr;
    }
    terminal.answersTaken = d.reportCount;
}

} // namespace

void sizeFromProbe(Terminal& terminal) {
    terminal.screen.columns = terminal.probedColumns > 0 ? terminal.probedColumns : kScreenColumns;
    terminal.screen.rows = terminal.probedRows > 0 ? terminal.probedRows : kScreenRows;
}

// On a caller's line, without asking the caller: two-byte UTF-8 characters
// where the screen will overdraw them, what kind of terminal it is (a
// VT100 emulation answers), the cursor's place after them, then the
// window's corner, all in one write. Keys typed meanwhile keep their place.
void probeCaller(Terminal& terminal) {
    std::string probe = "\x1b[1;1H";
    for (int i = 0; i < kProbeCharacters; ++i)
        probe += "\xC3\xA9";
    probe += "\x1b[c\x1b[6n\x1b[999;999H\x1b[6n\x1b[1;1H";
    probe += std::string(2 * kProbeCharacters, ' ') + "\x1b[1;1H";
    terminal.output.pending += probe;
    flushOutput(terminal.output);
    KeyDecoder& d = terminal.input.decoder;
    d.reportsExpected = 2;
    d.reportCount = 0;
    d.vt100Answered = false;
    const long long asked = monotonicMs();
    long long until = asked + kProbeWaitMs;
    bool firstCame = false;
    std::vector<KeyEvent> typed;
    while (d.reportCount < 2 && !terminal.input.ended) {
        const long long left = until - monotonicMs();
        if (left <= 0) break;
        waitForInput(terminal.input, static_cast<int>(left), typed);
        queueInput(terminal, typed);
        if (d.reportCount >= 1 && !firstCame) {
            firstCame = true;
            const long long now = monotonicMs();
            until = now + std::max<long long>(now - asked, kLeastRestWaitMs);
        }
    }
    if (d.reportCount >= 1) takeProfile(terminal, profileFromAnswer(d.reports[0], d.vt100Answered));
    if (d.reportCount >= 2) takeCorner(terminal, d.reports[1]);
    takeProfile(terminal, terminal.profile);
    if (d.reportCount < 2) terminal.afterInput = takeLateAnswers;
    takeSizesBeforeKeys(terminal);
}

void switchCharacterSet(Terminal& terminal) {
    terminal.characterSetChosen = true;
    takeProfile(terminal, terminal.profile.cp437 ? kCallerUnicodeProfile : kBbsProfile);
    repaint(terminal);
}
