// The limits a session on a line can have: the time a door's caller has
// left, and how long they may sit idle. Pure: given the clock, it says how
// long to wait for a key, when to warn and when the time is up.
#pragma once

constexpr long long kLimitWarningMs = 60'000; // the warning comes a minute before

enum class LimitKind { None, TimeLeft, Idle };

struct LineWatch {
    long long endsAtMs = -1; // the session ends then; -1: no time limit
    long long idleMs = -1;   // no key for this long ends it; -1: no idle limit
    long long lastKeyMs = 0; // when the last key came (or the session began)
    bool warnedEnd = false;
    bool warnedIdle = false;
};

enum class LimitStep { Wait, Warn, End };

struct LimitCheck {
    LimitStep step = LimitStep::Wait;
    LimitKind which = LimitKind::None;
    int waitMs = -1; // with Wait: how long a key may be waited for; -1 without end
};

LimitCheck checkLimits(const LineWatch& watch, long long nowMs);

// After Warn: the warning has been given.
void markWarned(LineWatch& watch, LimitKind which);

// A key came: the idle time starts again, and with it its warning.
void noteKey(LineWatch& watch, long long nowMs);
