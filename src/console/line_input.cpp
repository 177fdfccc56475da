#include "console/line_input.h"

#include "console/line_device.h"
#include "console/line_pacing.h"
#include "console/text_console.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// What waits for the editor is held to a fixed bound, during the probe as
// after it: a caller's flood costs no memory. Whole keys beyond it are
// dropped (a paste beyond a field's room would be dropped anyway); sizes
// beyond it merge into the last, the latest size being what counts.
constexpr std::size_t kMaxWaitingKeys = 4096;
constexpr std::size_t kMaxWaitingSizes = 64;

bool resizeDue(const Terminal& terminal) {
    return !terminal.resizes.empty() && terminal.resizes.front().first == 0;
}

// A size the client reported, once the keys before it are taken: the
// screen is drawn anew for it (or the notice, when it is too small).
void applyDueResizes(Terminal& terminal) {
    while (resizeDue(terminal)) {
        terminal.appliedSize = terminal.resizes.front().second;
        terminal.resizes.pop_front();
        const int columns = terminal.screen.columns, rows = terminal.screen.rows;
        terminal.querySize(terminal);
        if (terminal.screen.columns != columns || terminal.screen.rows != rows) repaint(terminal);
    }
}

// Waits up to timeoutMs (-1: without end) for input and decodes it into
// terminal.keys. A sequence begun is waited for to its end first.
KeyWait fillKeys(Terminal& terminal, int timeoutMs) {
    const long long until = timeoutMs < 0 ? -1 : monotonicMs() + timeoutMs;
    std::vector<KeyEvent> decoded;
    while (terminal.keys.empty() && !resizeDue(terminal)) {
        if (pendingInterrupt != 0) return KeyWait::Break;
        if (terminal.output.dead) return KeyWait::LineLost;
        if (terminal.answerSignals != nullptr) terminal.answerSignals(terminal);
        if (terminal.input.ended) {
            expireKeys(terminal.input.decoder, decoded);
            queueInput(terminal, decoded);
            break;
        }
        int wait = escapeWaitMs(terminal.input);
        if (wait == 0) {
            expireKeys(terminal.input.decoder, decoded);
            queueInput(terminal, decoded);
            continue;
        }
        if (wait < 0 && until >= 0) {
            const long long left = until - monotonicMs();
            if (left <= 0) return KeyWait::TimedOut;
            wait = static_cast<int>(left);
        }
        showFrame(terminal); // nothing more to read now: the screen catches up
        if (terminal.frameHeld && (wait < 0 || wait > kHeldFrameLookMs)) {
            // The line is busy: look again soon, a key or not.
            waitForInput(terminal.input, kHeldFrameLookMs, decoded);
            queueInput(terminal, decoded);
            if (until >= 0 && monotonicMs() >= until && terminal.keys.empty() &&
                !resizeDue(terminal))
                return KeyWait::TimedOut;
            continue;
        }
        waitForInput(terminal.input, wait, decoded);
        queueInput(terminal, decoded);
    }
    return terminal.keys.empty() && !resizeDue(terminal) ? KeyWait::LineLost : KeyWait::Key;
}

} // namespace

bool inputWaiting(Terminal& terminal) {
    if (!terminal.keys.empty()) return true;
    return inputReady(terminal.input);
}

void queueInput(Terminal& terminal, std::vector<KeyEvent>& decoded) {
    const std::size_t room = kMaxWaitingKeys - std::min(terminal.keys.size(), kMaxWaitingKeys);
    const std::size_t taken = std::min(decoded.size(), room);
    for (const InputReader::SizeChange& c : terminal.input.sizeChanges) {
        const std::size_t ahead = terminal.keys.size() + std::min(c.afterKeys, taken);
        const TelnetSize size{true, c.columns, c.rows};
        if (terminal.resizes.size() < kMaxWaitingSizes)
            terminal.resizes.push_back({ahead, size});
        else
            terminal.resizes.back() = {ahead, size};
    }
    terminal.input.sizeChanges.clear();
    terminal.keys.insert(terminal.keys.end(), decoded.begin(),
                         decoded.begin() + static_cast<std::ptrdiff_t>(taken));
    decoded.clear();
    if (terminal.afterInput != nullptr) terminal.afterInput(terminal);
}

void takeSizesBeforeKeys(Terminal& terminal) {
    while (resizeDue(terminal)) {
        terminal.appliedSize = terminal.resizes.front().second;
        terminal.resizes.pop_front();
    }
}

KeyWait nextKey(Terminal& terminal, KeyEvent& key, int timeoutMs) {
    for (;;) {
        applyDueResizes(terminal);
        if (terminal.keys.empty()) {
            const KeyWait got = fillKeys(terminal, timeoutMs);
            if (got != KeyWait::Key) return got;
            continue;
        }
        key = terminal.keys.front();
        terminal.keys.pop_front();
        for (auto& r : terminal.resizes)
            --r.first;
        if (key.charCode == kBreakChar) return KeyWait::Break;
        if (key.charCode == kSuspendChar) {
            if (terminal.suspend != nullptr) terminal.suspend(terminal);
            continue;
        }
        if (key.charCode == kOtherCharacterSetChar && terminal.switchCharacterSet != nullptr) {
            terminal.switchCharacterSet(terminal);
            continue;
        }
        // While the notice hides the screen, no key acts unseen.
        if (terminal.drawsScreen &&
            (terminal.screen.columns < kScreenColumns || terminal.screen.rows < kMinimumRows))
            continue;
        terminal.keyTaken = true;
        return KeyWait::Key;
    }
}

bool waitKeepingKeys(Terminal& terminal, int ms) {
    const long long until = monotonicMs() + ms;
    for (;;) {
        if (pendingInterrupt != 0 || terminal.output.dead) return false;
        for (const KeyEvent& k : terminal.keys)
            if (k.charCode == kBreakChar) return false;
        const long long left = until - monotonicMs();
        if (left <= 0 || terminal.input.ended) return true;
        showFrame(terminal);
        std::vector<KeyEvent> decoded;
        waitForInput(terminal.input, static_cast<int>(left), decoded);
        queueInput(terminal, decoded);
    }
}
