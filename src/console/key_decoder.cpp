#include "console/key_decoder.h"

#include "base/cp437.h"
#include "console/pc_keys.h"

#include <cstring>

namespace {

constexpr std::uint8_t ESC = 0x1B;

enum class Parse { Incomplete, Done };

struct Step {
    Parse parse = Parse::Incomplete;
    std::size_t consumed = 0; // bytes of pending used up when Done
    bool hasKey = false;
    KeyEvent key;
};

Step done(std::size_t consumed) {
    return {Parse::Done, consumed, false, {}};
}
Step done(std::size_t consumed, KeyEvent key) {
    return {Parse::Done, consumed, true, key};
}
Step incomplete() {
    return {};
}

KeyEvent ch(std::uint8_t c) {
    return {c, 0};
}
KeyEvent ext(std::uint8_t scan) {
    return extendedKey(scan);
}

constexpr std::uint8_t kHome = kScanHome, kUp = kScanUp, kPgUp = kScanPgUp, kLeft = kScanLeft,
                       kRight = kScanRight, kEnd = kScanEnd, kDown = kScanDown, kPgDn = kScanPgDn,
                       kIns = kScanIns, kDel = kScanDel;

bool cursorKeyFinal(std::uint8_t f, KeyEvent& key) {
    switch (f) {
    case 'A': key = ext(kUp); return true;
    case 'B': key = ext(kDown); return true;
    case 'C': key = ext(kRight); return true;
    case 'D': key = ext(kLeft); return true;
    case 'H': key = ext(kHome); return true;
    case 'F': key = ext(kEnd); return true;
    default: return false;
    }
}

// Numeric parameters of a CSI sequence; false when they hold anything but
// digits and semicolons, or more than two numbers.
bool parseParams(const std::uint8_t* p, std::size_t n, int values[2], int& count) {
    count = 0;
    values[0] = values[1] = -1;
    if (n == 0) return true;
    int current = -1;
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] >= '0' && p[i] <= '9') {
            current = (current < 0 ? 0 : current * 10) + (p[i] - '0');
            if (current > 9999) return false;
        } else if (p[i] == ';') {
            if (count == 2) return false;
            values[count++] = current;
            current = -1;
        } else {
            return false;
        }
    }
    if (count == 2) return false;
    values[count++] = current;
    return true;
}

// SyncTERM's own keys: the ANSI.SYS finals for End, PgUp, PgDn, Ins and
// Back Tab.
bool bbsKeyFinal(std::uint8_t f, KeyEvent& key) {
    switch (f) {
    case 'K': key = ext(kEnd); return true;
    case 'V': key = ext(kPgUp); return true;
    case 'U': key = ext(kPgDn); return true;
    case '@': key = ext(kIns); return true;
    case 'Z': key = ext(kScanBackTab); return true;
    default: return false;
    }
}

bool mapCsi(const std::uint8_t* params, std::size_t paramLength, std::uint8_t final, KeyEvent& key,
            bool bbs) {
    int v[2];
    int count = 0;
    if (!parseParams(params, paramLength, v, count)) return false;
    // A modifier of 1 means none; 2 is Shift, taken for function keys only,
    // and from a BBS terminal also 3 (Alt) and 5 (Control).
    const int modifier = count == 2 ? (v[1] < 0 ? 1 : v[1]) : 1;
    const int first = v[0] < 0 ? 1 : v[0];
    const bool altOrControl = bbs && (modifier == 3 || modifier == 5);
    if (modifier != 1 && modifier != 2 && !altOrControl) return false;
    const bool shift = modifier == 2;
    if (bbs && count <= 1 && first == 1 && bbsKeyFinal(final, key)) return true;

    if (final == '~') {
        if (count == 0 || v[0] < 0) return false;
        int fn = 0;
        switch (first) {
        case 1:
        case 7: key = ext(kHome); break;
        case 2: key = ext(kIns); break;
        case 3: key = ext(kDel); break;
        case 4:
        case 8: key = ext(kEnd); break;
        case 5: key = ext(kPgUp); break;
        case 6: key = ext(kPgDn); break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: fn = first - 10; break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: fn = first - 11; break;
        case 23:
        case 24: fn = first - 12; break;
        default: return false;
        }
        if (fn != 0) {
            key = altOrControl ? modifiedFunctionKey(fn, modifier == 3) : functionKey(fn, shift);
            return true;
        }
        return !shift && !altOrControl;
    }
    if (final >= 'P' && final <= 'S') {
        if (count == 2 && first != 1) return false;
        key = altOrControl ? modifiedFunctionKey(final - 'P' + 1, modifier == 3)
                           : functionKey(final - 'P' + 1, shift);
        return true;
    }
    if (shift || altOrControl || first != 1) return false;
    return cursorKeyFinal(final, key);
}

Step parseCsi(const std::uint8_t* p, std::size_t n, bool bbs) {
    // p[0] is ESC, p[1] is '['.
    if (n == 2) return incomplete();
    if (p[2] == '[') { // the Linux console's F1..F5: ESC [ [ A .. E
        if (n == 3) return incomplete();
        if (p[3] >= 'A' && p[3] <= 'E') return done(4, functionKey(p[3] - 'A' + 1, false));
        return done(4);
    }
    std::size_t i = 2;
    while (i < n && p[i] >= 0x30 && p[i] <= 0x3F)
        ++i;
    const std::size_t paramEnd = i;
    while (i < n && p[i] >= 0x20 && p[i] <= 0x2F)
        ++i;
    if (i == n) return incomplete();
    const std::uint8_t final = p[i];
    if (final == ESC) return done(i);                     // broken off; the ESC starts anew
    if (final < 0x40 || final > 0x7E) return done(i + 1); // not a sequence: drop it all
    KeyEvent key;
    if (paramEnd == i && mapCsi(p + 2, paramEnd - 2, final, key, bbs)) return done(i + 1, key);
    return done(i + 1);
}

Step parseSs3(const std::uint8_t* p, std::size_t n) {
    if (n == 2) return incomplete();
    std::size_t i = 2;
    while (i < n && ((p[i] >= '0' && p[i] <= '9') || p[i] == ';'))
        ++i;
    if (i == n) return incomplete();
    const std::uint8_t final = p[i];
    if (final == ESC) return done(i);
    if (i != 2) return done(i + 1); // modified keypad keys are not ours
    KeyEvent key;
    if (cursorKeyFinal(final, key)) return done(3, key);
    if (final == 'M') return done(3, ch(13));
    if (final >= 'P' && final <= 'S') return done(3, functionKey(final - 'P' + 1, false));
    return done(3);
}

// Length of a UTF-8 character from its first byte; 0 for a byte that cannot
// start one.
std::size_t utf8Length(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// A UTF-8 character at p: Done with its code point in cp, or Done with
// consumed bytes and cp = 0 when malformed.
Step parseUtf8(const std::uint8_t* p, std::size_t n, char32_t& cp) {
    cp = 0;
    const std::size_t need = utf8Length(p[0]);
    if (need == 0) return done(1);
    for (std::size_t i = 1; i < need; ++i) {
        if (i == n) return incomplete();
        if ((p[i] & 0xC0) != 0x80) return done(i); // the odd byte is read anew
    }
    char32_t value = p[0] & (0xFF >> (need + 1));
    for (std::size_t i = 1; i < need; ++i)
        value = (value << 6) | (p[i] & 0x3F);
    const bool overlong = (need == 3 && value < 0x800) || (need == 4 && value < 0x10000);
    const bool invalid = overlong || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF;
    if (!invalid) cp = value;
    return done(need);
}

Step parseText(const std::uint8_t* p, std::size_t n) {
    char32_t cp = 0;
    Step s = parseUtf8(p, n, cp);
    if (s.parse == Parse::Done && cp != 0) {
        // Only glyphs of the code page are typed text; one whose code is a
        // control code (such as U+266A, code 13) must not act as that key.
        const auto byte = unicodeToCp437(cp);
        s.hasKey = true;
        if (byte && *byte >= 32)
            s.key = ch(*byte);
        else
            s.key = KeyEvent{0, 0, cp}; // no key of the PC keyboard: none, but named
    }
    return s;
}

Step parsePlain(std::uint8_t b, bool bbs) {
    switch (b) {
    case 0x7F: return bbs ? done(1, ext(kDel)) : done(1, ch(8)); // a BBS terminal's Delete
    case 0x08: return done(1, ch(8));
    case 0x0D:
    case 0x0A: return done(1, ch(13));
    case 0x00: return done(1);
    default: return done(1, ch(b));
    }
}

// ESC [ digits ; digits R: Done with the report, Incomplete while it may
// still become one, Done with nothing consumed where it cannot.
Step parseReport(const std::uint8_t* p, std::size_t n, CursorReport& report) {
    if (n < 2) return incomplete();
    if (p[1] != '[') return done(0);
    std::size_t i = 2;
    while (i < n && ((p[i] >= '0' && p[i] <= '9') || p[i] == ';'))
        ++i;
    if (i == n) return incomplete();
    if (p[i] != 'R') return done(0);
    int v[2];
    int count = 0;
    if (!parseParams(p + 2, i - 2, v, count) || count != 2 || v[0] < 1 || v[1] < 1) return done(0);
    report = {v[0], v[1]};
    return done(i + 1);
}

// ESC [ ? digits ; ... c, a VT100-family terminal's device attributes.
Step parseAttributes(const std::uint8_t* p, std::size_t n) {
    if (n < 3) return n >= 2 && p[1] != '[' ? done(0) : incomplete();
    if (p[1] != '[' || p[2] != '?') return done(0);
    std::size_t i = 3;
    while (i < n && ((p[i] >= '0' && p[i] <= '9') || p[i] == ';'))
        ++i;
    if (i == n) return incomplete();
    return p[i] == 'c' ? done(i + 1) : done(0);
}

Step parseOne(const TerminalProfile& profile, const std::uint8_t* p, std::size_t n) {
    const bool bbs = profile.ansiBbs;
    if (p[0] == 0 && bbs) { // DoorWay: NUL and the scan code of an extended key
        if (n == 1) return incomplete();
        return isExtendedScanCode(p[1]) ? done(2, ext(p[1])) : done(2);
    }
    if (p[0] != ESC) {
        if (p[0] < 0x80) return parsePlain(p[0], bbs);
        return profile.cp437 ? done(1, ch(p[0])) : parseText(p, n);
    }
    if (n == 1) return incomplete();
    if (p[1] == ESC) return done(1, ch(27));
    if (p[1] == '[') return parseCsi(p, n, bbs);
    if (p[1] == 'O') return parseSs3(p, n);
    // Alt with a key: ESC and the whole character that follows are dropped.
    if (p[1] < 0x80 || profile.cp437) return done(2);
    char32_t cp = 0;
    const Step s = parseUtf8(p + 1, n - 1, cp);
    if (s.parse == Parse::Incomplete) return s;
    return done(1 + s.consumed);
}

} // namespace

bool isExtendedScanCode(std::uint8_t s) {
    return s == 3 || s == 15 || (s >= 16 && s <= 25) || (s >= 30 && s <= 38) ||
           (s >= 44 && s <= 50) || (s >= 59 && s <= 68) || (s >= 71 && s <= 73) || s == 75 ||
           s == 77 || (s >= 79 && s <= 83) || (s >= 84 && s <= 140);
}

void decodeKeys(KeyDecoder& d, const std::uint8_t* bytes, std::size_t count,
                std::vector<KeyEvent>& out) {
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t b = bytes[k];
        if (d.discarding) {
            if (b >= 0x20 && b <= 0x3F) continue;
            d.discarding = false;
            if (b >= 0x40 && b <= 0x7E) continue; // the end of the dropped sequence
        }
        d.pending[d.pendingLength++] = b;
        while (d.pendingLength > 0) {
            if (d.reportsExpected > 0 && d.pending[0] == ESC) {
                CursorReport report;
                const Step r = parseReport(d.pending.data(), d.pendingLength, report);
                const Step a = parseAttributes(d.pending.data(), d.pendingLength);
                if (r.parse == Parse::Incomplete || a.parse == Parse::Incomplete) break;
                if (a.consumed > 0) {
                    d.vt100Answered = true;
                    std::memmove(d.pending.data(), d.pending.data() + a.consumed,
                                 d.pendingLength - a.consumed);
                    d.pendingLength -= a.consumed;
                    continue;
                }
                if (r.consumed > 0) {
                    --d.reportsExpected;
                    if (d.reportCount < d.reports.size()) d.reports[d.reportCount++] = report;
                    std::memmove(d.pending.data(), d.pending.data() + r.consumed,
                                 d.pendingLength - r.consumed);
                    d.pendingLength -= r.consumed;
                    continue;
                }
            }
            const Step s = parseOne(d.profile, d.pending.data(), d.pendingLength);
            if (s.parse == Parse::Incomplete) {
                if (d.pendingLength == d.pending.size()) {
                    // Longer than any key: drop it, and the rest up to its end.
                    d.pendingLength = 0;
                    d.discarding = true;
                }
                break;
            }
            if (s.hasKey) out.push_back(s.key);
            std::memmove(d.pending.data(), d.pending.data() + s.consumed,
                         d.pendingLength - s.consumed);
            d.pendingLength -= s.consumed;
        }
    }
}

bool keysPending(const KeyDecoder& d) {
    return d.pendingLength > 0 || d.discarding;
}

void expireKeys(KeyDecoder& d, std::vector<KeyEvent>& out) {
    if (d.pendingLength == 1 && d.pending[0] == ESC) out.push_back(ch(27));
    d.pendingLength = 0;
    d.discarding = false;
}
