/*
 * Turns a session's two limits into the next step, end, warn or wait, and keeps no state of its
 * own: a due warning comes back at each check before the end until markWarned records it.
 */
#include "console/line_watch.h"

#include <algorithm>
#include <climits>

namespace {

struct Limit {
    LimitKind which;
    long long endsAt; // -1: none
    bool warned;
};

} // namespace

LimitCheck checkLimits(const LineWatch& watch, long long nowMs) {
    const Limit limits[] = {
        {LimitKind::TimeLeft, watch.endsAtMs, watch.warnedEnd},
        {LimitKind::Idle, watch.idleMs < 0 ? -1 : watch.lastKeyMs + watch.idleMs, watch.warnedIdle},
    };
    // Ends are looked at before warnings, so a limit already past is not merely warned of;
    // TimeLeft is named when both are over.
    for (const Limit& l : limits)
        if (l.endsAt >= 0 && nowMs >= l.endsAt) return {LimitStep::End, l.which, 0};
    for (const Limit& l : limits)
        if (l.endsAt >= 0 && !l.warned && nowMs >= l.endsAt - kLimitWarningMs)
            return {LimitStep::Warn, l.which, 0};
    long long wait = LLONG_MAX;
    for (const Limit& l : limits) {
        if (l.endsAt < 0) continue;
        // With idleMs 300000 and lastKeyMs 10000 the warning is due at 250000, the end at 310000:
        // at 100000 the wait is 150000.
        const long long next = l.warned ? l.endsAt : l.endsAt - kLimitWarningMs;
        wait = std::min(wait, next - nowMs);
    }
    if (wait == LLONG_MAX) return {};
    return {LimitStep::Wait, LimitKind::None, static_cast<int>(std::min<long long>(wait, INT_MAX))};
}

void markWarned(LineWatch& watch, LimitKind which) {
    if (which == LimitKind::TimeLeft) watch.warnedEnd = true;
    if (which == LimitKind::Idle) watch.warnedIdle = true;
}

void noteKey(LineWatch& watch, long long nowMs) {
    watch.lastKeyMs = nowMs;
    watch.warnedIdle = false;
}
