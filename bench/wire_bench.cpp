// What the editor costs on the wire, against the same program drawn by
// ncurses: bytes per action of a scripted session, with a lower bound; time
// from exec to the first complete frame and peak memory, beside hexedit on
// the same file; and how long Esc takes to answer. Medians over several runs.
#include "base/cp437.h"
#include "base/text.h"
#include "console/key_decoder.h"
#include "console/renderer.h"
#include "pty_session.h"
#include "terminal_model.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 5;

struct Step {
    const char* name; // empty: a step that only sets up the next one
    std::vector<std::string> keys;
    int pauseMs = 30; // between the keys of one step, as a typist would
};

const std::string kDown = "\x1bOB", kUp = "\x1bOA", kHome = "\x1bOH", kEnd = "\x1bOF",
                  kPgDn = "\x1b[6~", kLeft = "\x1bOD", kEsc = "\x1b";

std::vector<Step> sessionScript() {
    std::vector<Step> s;
    s.push_back({"first frame", {}});
    s.push_back({"Down inside the view", {kDown}});
    s.push_back({"", std::vector<std::string>(16, kDown)});
    s.push_back({"Down that scrolls", {kDown}});
    s.push_back({"", {kUp}});
    s.push_back({"PgDn", {kPgDn}});
    s.push_back({"End", {kEnd}});
    s.push_back({"Home", {kHome}});
    s.push_back({"Enter on a text", {"\r"}});
    s.push_back({"", {kHome}});
    s.push_back({"ten typed characters", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}});
    s.push_back({"", {kLeft, kLeft, kLeft}});
    s.push_back({"Backspace in the middle", {"\x7f"}});
    s.push_back({"Enter", {"\r"}});
    s.push_back({"Esc to the dialog", {kEsc}});
    s.push_back({"Esc back", {kEsc}});
    s.push_back({"Esc and N", {kEsc, "n"}, 1500}); // past any peer's Esc delay
    return s;
}

// Waits for the answer to one step: the first byte may take a peer's whole
// Esc delay; then the output ends when quiet for a while.
std::string runStep(PtySession& s, const Step& step) {
    std::string out;
    for (std::size_t i = 0; i < step.keys.size(); ++i) {
        sendBytes(s, step.keys[i]);
        const int wait = i + 1 < step.keys.size() ? step.pauseMs : 0;
        if (wait > 0) out += collect(s, wait, wait);
    }
    out += collect(s, 150, 2500);
    return out;
}

struct Screen {
    TerminalModel model;
};

// Bytes no renderer can do without: the glyphs of the cells that changed,
// one cursor move per run of changed cells and one colour change per change
// of attribute along the way.
std::size_t lowerBound(const TerminalModel& before, const TerminalModel& after, int& attr) {
    std::size_t bytes = 0;
    for (int y = 1; y <= 25; ++y) {
        bool inRun = false;
        for (int x = 1; x <= 80; ++x) {
            const auto& a = before.cells[(y - 1) * 80 + (x - 1)];
            const auto& b = after.cells[(y - 1) * 80 + (x - 1)];
            const bool blank = b.glyph == U' ';
            const bool same = a.glyph == b.glyph &&
                              (blank ? (a.attr & 0x70) == (b.attr & 0x70) : a.attr == b.attr);
            if (same) {
                inRun = false;
                continue;
            }
            if (!inRun)
                bytes +=
                    2 + std::to_string(y).size() + (x == 1 ? 0 : 1 + std::to_string(x).size()) + 1;
            inRun = true;
            const bool needs =
                blank ? (attr < 0 || (attr & 0x70) != (b.attr & 0x70)) : attr != b.attr;
            if (needs) {
                std::string sgr;
                appendAttribute(attr, b.attr, sgr);
                bytes += sgr.size();
                attr = b.attr;
            }
            char buf[4];
            bytes += static_cast<std::size_t>(appendUtf8(b.glyph, buf));
        }
    }
    return bytes;
}

struct SessionResult {
    std::vector<std::size_t> bytes; // per measured step
    std::vector<std::size_t> bound;
};

SessionResult runSession(const std::string& binary, const fs::path& dir, bool model) {
    SessionResult r;
    PtySession s;
    startPty(s, {binary, "5"}, dir.string());
    TerminalModel screen;
    int attr = -1;
    for (const Step& step : sessionScript()) {
        const std::string out = step.keys.empty() ? collect(s, 200, 3000) : runStep(s, step);
        TerminalModel before = screen;
        if (model) screen.feed(out);
        if (step.name[0] == '\0') continue;
        if (std::getenv("WIRE_BENCH_DUMP")) {
            std::string shown;
            for (char c : out)
                shown += c == '\x1b' ? std::string("^[") : std::string(1, c);
            std::fprintf(stderr, "== %s (%zu)\n%s\n", step.name, out.size(), shown.c_str());
        }
        r.bytes.push_back(out.size());
        if (model) r.bound.push_back(lowerBound(before, screen, attr));
        if (model) attr = screen.attr;
    }
    rusage usage{};
    waitEnd(s, usage, 3000);
    return r;
}

template <class T> T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Launch {
    double firstFrameMs = 0;
    long peakKb = 0;
};

Launch launch(const std::vector<std::string>& argv, const fs::path& dir,
              const std::string& marker) {
    Launch l;
    PtySession s;
    startPty(s, argv, dir.string());
    bool found = false;
    collectUntil(s, marker, 5000, found);
    l.firstFrameMs = found ? s.lastByteMs : -1;
    collect(s, 50, 50); // the rest of the frame
    ::kill(s.pid, SIGTERM);
    rusage usage{};
    waitEnd(s, usage, 3000);
    l.peakKb = usage.ru_maxrss;
    return l;
}

double escLatency(const std::string& binary, const fs::path& dir) {
    PtySession s;
    startPty(s, {binary, "5"}, dir.string());
    collect(s, 200, 3000);
    const double sent = msSinceStart(s);
    sendBytes(s, kEsc);
    bool found = false;
    collectUntil(s, "Save LNG-file", 5000, found);
    collect(s, 200, 200);
    const double latency = found ? s.lastByteMs - sent : -1;
    ::kill(s.pid, SIGTERM);
    rusage usage{};
    waitEnd(s, usage, 3000);
    return latency;
}

fs::path scratchDir() {
    std::string tmpl = (fs::temp_directory_path() / "quilmor-bench-XXXXXX").string();
    return ::mkdtemp(tmpl.data());
}

bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

int main() {
    const fs::path dir = scratchDir();
    utsname u{};
    ::uname(&u);
    std::printf("machine: %s %s, %u cores\n\n", u.machine, u.release,
                std::thread::hardware_concurrency());

    // WIRE_BENCH_STARTUP=N: only the start-up and memory, over N runs each,
    // for comparing two builds of quilmor with each other.
    const char* startupOnly = std::getenv("WIRE_BENCH_STARTUP");
    const int startupRuns = startupOnly != nullptr ? std::atoi(startupOnly) : kRuns;
    if (startupOnly != nullptr) goto startup;
    {
        // Bytes per action: quilmor (its output replayed for the lower bound)
        // and ncurses, on a fresh directory each run so both start from defaults.
        // The same session in the syncterm profile: code page 437, one byte a cell.
        std::vector<std::vector<std::size_t>> q, n, lb, bbs;
        for (int run = 0; run < kRuns; ++run) {
            fs::remove(dir / "PALVEK5.LNG");
            const SessionResult a = runSession(QUILMOR_BINARY, dir, true);
            const SessionResult b = runSession(NCURSES_BINARY, dir, false);
            fs::remove(dir / "PALVEK5.LNG");
            ::setenv("QUILMOR_TERMINAL", "syncterm", 1);
            const SessionResult c = runSession(QUILMOR_BINARY, dir, false);
            ::unsetenv("QUILMOR_TERMINAL");
            q.resize(a.bytes.size());
            n.resize(a.bytes.size());
            lb.resize(a.bytes.size());
            bbs.resize(a.bytes.size());
            for (std::size_t i = 0; i < a.bytes.size(); ++i) {
                q[i].push_back(a.bytes[i]);
                lb[i].push_back(a.bound[i]);
                n[i].push_back(i < b.bytes.size() ? b.bytes[i] : 0);
                bbs[i].push_back(i < c.bytes.size() ? c.bytes[i] : 0);
            }
        }
        std::printf("| action | quilmor bytes | ncurses bytes | lower bound | quilmor/ncurses | "
                    "quilmor/bound | syncterm profile bytes | syncterm/unicode |\n"
                    "|---|---:|---:|---:|---:|---:|---:|---:|\n");
        std::size_t qt = 0, nt = 0, lt = 0, bt = 0;
        std::size_t i = 0;
        for (const Step& step : sessionScript()) {
            if (step.name[0] == '\0') continue;
            const std::size_t qm = median(q[i]), nm = median(n[i]), lm = median(lb[i]),
                              bm = median(bbs[i]);
            qt += qm;
            nt += nm;
            lt += lm;
            bt += bm;
            std::printf("| %s | %zu | %zu | %zu | %.2f | %.2f | %zu | %.2f |\n", step.name, qm, nm,
                        lm, nm ? double(qm) / double(nm) : 0.0, lm ? double(qm) / double(lm) : 0.0,
                        bm, qm ? double(bm) / double(qm) : 0.0);
            ++i;
        }
        std::printf("| whole session | %zu | %zu | %zu | %.2f | %.2f | %zu | %.2f |\n\n", qt, nt,
                    lt, double(qt) / double(nt), double(qt) / double(lt), bt,
                    double(bt) / double(qt));
    }
startup:
    // Start-up and peak memory.
    std::ifstream seed(fs::path(SOURCE_DIR) / "tests/fuzz/lng/defaults.lng", std::ios::binary);
    std::ofstream(dir / "PALVEK5.LNG", std::ios::binary) << seed.rdbuf();
    struct Peer {
        const char* name;
        std::vector<std::string> argv;
        const char* marker;
    };
    std::vector<Peer> peers = {{"quilmor", {QUILMOR_BINARY, "5"}, "editor for PALVEK"},
                               {"ncurses device", {NCURSES_BINARY, "5"}, "editor for PALVEK"}};
    if (have("hexedit")) peers.push_back({"hexedit", {"hexedit", "PALVEK5.LNG"}, "PALVEK5.LNG"});
    std::printf("| program | exec to first frame (ms) | peak memory (KiB) |\n|---|---:|---:|\n");
    std::map<std::string, Launch> launches;
    for (const Peer& p : peers) {
        std::vector<double> ms;
        std::vector<long> kb;
        for (int run = 0; run < startupRuns; ++run) {
            const Launch l = launch(p.argv, dir, p.marker);
            ms.push_back(l.firstFrameMs);
            kb.push_back(l.peakKb);
        }
        launches[p.name] = {median(ms), median(kb)};
        std::printf("| %s | %.2f | %ld |\n", p.name, median(ms), median(kb));
    }
    if (!have("hexedit")) std::printf("(hexedit is not installed: apt-get install hexedit)\n");
    if (launches.count("hexedit")) {
        const Launch& a = launches["quilmor"];
        const Launch& h = launches["hexedit"];
        std::printf("\nquilmor/hexedit: start-up %.2f, memory %.2f\n",
                    a.firstFrameMs / h.firstFrameMs, double(a.peakKb) / double(h.peakKb));
    }

    if (startupOnly != nullptr) {
        fs::remove_all(dir);
        return 0;
    }
    // Esc latency.
    std::vector<double> qe, ne;
    for (int run = 0; run < kRuns; ++run) {
        qe.push_back(escLatency(QUILMOR_BINARY, dir));
        ne.push_back(escLatency(NCURSES_BINARY, dir));
    }
    std::printf("\n| program | Esc to the dialog's last byte (ms) |\n|---|---:|\n");
    std::printf("| quilmor (escape timeout %d ms) | %.1f |\n", kEscapeTimeoutMs, median(qe));
    std::printf("| ncurses, default ESCDELAY | %.1f |\n", median(ne));

    fs::remove_all(dir);
    return 0;
}
