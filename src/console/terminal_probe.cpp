#include "console/terminal_probe.h"

#include "console/line_device.h"
#include "console/line_input.h"

#include <vector>

namespace {

// How long a caller's terminal has to answer the probe.
constexpr int kProbeWaitMs = 500;

} // namespace

void sizeFromProbe() {
    terminal.screen.columns = terminal.probedColumns > 0 ? terminal.probedColumns : kScreenColumns;
    terminal.screen.rows = terminal.probedRows > 0 ? terminal.probedRows : kScreenRows;
}

// On a caller's line, without asking the caller: one two-byte UTF-8
// character where the screen will overdraw it, and the cursor's place asked
// for after it (one column on: UTF-8; two: one byte a cell), then the
// window's corner. Keys typed meanwhile keep their place; a report after
// the wait is swallowed, never read as a key.
void probeCaller() {
    terminal.output.pending += "\x1b[1;1H\xC3\xA9\x1b[6n\x1b[999;999H\x1b[6n\x1b[1;1H  \x1b[1;1H";
    flushOutput(terminal.output);
    KeyDecoder& d = terminal.input.decoder;
    d.reportsExpected = 2;
    d.reportCount = 0;
    const long long until = monotonicMs() + kProbeWaitMs;
    std::vector<KeyEvent> typed;
    while (d.reportCount < 2 && !terminal.input.ended) {
        const long long left = until - monotonicMs();
        if (left <= 0) break;
        waitForInput(terminal.input, static_cast<int>(left), typed);
        queueInput(typed);
    }
    if (d.reportCount >= 1 && d.reports[0].row == 1 && d.reports[0].column == 2)
        terminal.profile = kCallerUnicodeProfile;
    if (d.reportCount >= 2 && d.reports[1].column >= 1 && d.reports[1].row >= 1) {
        terminal.probedColumns = d.reports[1].column;
        terminal.probedRows = d.reports[1].row;
    }
    terminal.screen.profile = terminal.profile;
    d.profile = terminal.profile;
    takeSizesBeforeKeys();
}
