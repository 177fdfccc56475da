#include "console/terminal_probe.h"

#include "console/line_device.h"
#include "console/line_input.h"
#include "console/line_pacing.h"

#include <algorithm>
#include <vector>

namespace {

// How long a caller's terminal has to answer the probe where nothing
// answers at all; once the first answer has come, its round trip is how
// long the rest may take.
constexpr int kProbeWaitMs = 500;
constexpr int kLeastRestWaitMs = 50;

bool switched = false; // the caller chose the character set: answers no longer do

void takeProfile(const TerminalProfile& profile) {
    terminal.profile = profile;
    terminal.screen.profile = profile;
    terminal.input.decoder.profile = profile;
}

// The first answer: the cursor one column on after the two-byte
// character is UTF-8; anything else is one byte a cell.
TerminalProfile profileFromAnswer(const CursorReport& r) {
    return r.row == 1 && r.column == 2 ? kCallerUnicodeProfile : kBbsProfile;
}

// The second: the window's corner, where the client reports no size.
void takeCorner(const CursorReport& r) {
    if (r.column < 1 || r.row < 1) return;
    terminal.probedColumns = r.column;
    terminal.probedRows = r.row;
}

// Answers that come after the wait are the probe's, never keys: where they
// show another profile or size than the screen was drawn for, it is drawn
// again in theirs, unless the caller has chosen meanwhile.
void takeLateAnswers() {
    const KeyDecoder& d = terminal.input.decoder;
    static std::size_t taken = 0;
    if (d.reportCount <= taken) return;
    if (taken == 0 && !switched) {
        const TerminalProfile shown = terminal.profile;
        takeProfile(profileFromAnswer(d.reports[0]));
        if (!(terminal.profile == shown)) repaint();
    }
    if (d.reportCount >= 2) {
        takeCorner(d.reports[1]);
        const int columns = terminal.screen.columns, rows = terminal.screen.rows;
        terminal.querySize();
        if (terminal.screen.columns != columns || terminal.screen.rows != rows) repaint();
        terminal.afterInput = nullptr;
    }
    taken = d.reportCount;
}

} // namespace

void sizeFromProbe() {
    terminal.screen.columns = terminal.probedColumns > 0 ? terminal.probedColumns : kScreenColumns;
    terminal.screen.rows = terminal.probedRows > 0 ? terminal.probedRows : kScreenRows;
}

// On a caller's line, without asking the caller: one two-byte UTF-8
// character where the screen will overdraw it, and the cursor's place asked
// for after it (one column on: UTF-8; two: one byte a cell), then the
// window's corner, all in one write. Keys typed meanwhile keep their place.
void probeCaller() {
    terminal.output.pending += "\x1b[1;1H\xC3\xA9\x1b[6n\x1b[999;999H\x1b[6n\x1b[1;1H  \x1b[1;1H";
    flushOutput(terminal.output);
    KeyDecoder& d = terminal.input.decoder;
    d.reportsExpected = 2;
    d.reportCount = 0;
    const long long asked = monotonicMs();
    long long until = asked + kProbeWaitMs;
    bool firstCame = false;
    std::vector<KeyEvent> typed;
    while (d.reportCount < 2 && !terminal.input.ended) {
        const long long left = until - monotonicMs();
        if (left <= 0) break;
        waitForInput(terminal.input, static_cast<int>(left), typed);
        queueInput(typed);
        if (d.reportCount >= 1 && !firstCame) {
            firstCame = true;
            const long long now = monotonicMs();
            until = now + std::max<long long>(now - asked, kLeastRestWaitMs);
        }
    }
    if (d.reportCount >= 1) takeProfile(profileFromAnswer(d.reports[0]));
    if (d.reportCount >= 2) takeCorner(d.reports[1]);
    takeProfile(terminal.profile);
    if (d.reportCount < 2) terminal.afterInput = takeLateAnswers;
    takeSizesBeforeKeys();
}

void switchCharacterSet() {
    switched = true;
    takeProfile(terminal.profile.cp437 ? kCallerUnicodeProfile : kBbsProfile);
    repaint();
}
