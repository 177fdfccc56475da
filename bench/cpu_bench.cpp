// CPU time per key: decode the key's bytes, act on it in the browser or the
// line editor, and render the change; the terminal device's renderer and
// decoder against ncurses doing the same on the same program.
#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/text_console.h"
#include "editor/editor_screen.h"
#include "editor/entry_browser.h"
#include "editor/line_editor.h"
#include "langfile/catalogue.h"
#include "langfile/language_file.h"
#include "ncurses_device.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string kDown = "\x1bOB", kUp = "\x1bOA", kHome = "\x1bOH", kEnd = "\x1bOF";

enum class Peer { Quilmor, Ncurses };

// One benchmark's run of the editor: untimed keys to get ready, then timed
// keys while the benchmark wants more, then keys that leave the editor.
struct Run {
    benchmark::State* state = nullptr;
    Peer peer = Peer::Quilmor;
    std::deque<std::string> untimed;
    std::function<std::string(Run&)> nextTimed; // may queue untimed keys to set up again
    std::deque<std::string> leaving;
    bool timing = true;
    bool ending = false;
    long keys = 0;
    // quilmor's device
    KeyDecoder decoder;
    TerminalScreen shown;
    std::string out;
    int devNull = -1;
    // the ncurses device
    Device curses;
    int pipeIn = -1;
};

Run* current = nullptr;

std::string nextBytes(Run& r) {
    if (!r.untimed.empty()) {
        std::string b = r.untimed.front();
        r.untimed.pop_front();
        return b;
    }
    if (!r.timing) {
        r.state->ResumeTiming();
        r.timing = true;
    }
    if (!r.ending && r.state->KeepRunning()) {
        ++r.keys;
        return r.nextTimed(r); // it may queue untimed keys that set up the next ones
    }
    r.ending = true;
    std::string b = r.leaving.front();
    r.leaving.pop_front();
    return b;
}

void present(void*, const ScreenFrame& f) {
    Run& r = *current;
    if (r.peer == Peer::Quilmor) {
        r.out.clear();
        renderFrame(r.shown, f, r.out);
        [[maybe_unused]] const ssize_t n = ::write(r.devNull, r.out.data(), r.out.size());
    } else {
        r.curses.present(nullptr, f);
    }
}

bool readKey(void*, KeyEvent& key) {
    Run& r = *current;
    if (r.timing && r.keys > 0 && !r.untimed.empty() && !r.ending) {
        r.state->PauseTiming();
        r.timing = false;
    }
    const std::string bytes = nextBytes(r);
    if (r.peer == Peer::Ncurses) {
        [[maybe_unused]] const ssize_t n = ::write(r.pipeIn, bytes.data(), bytes.size());
        return r.curses.readKey(nullptr, key);
    }
    std::vector<KeyEvent> keys;
    decodeKeys(r.decoder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), keys);
    if (keysPending(r.decoder)) expireKeys(r.decoder, keys);
    if (keys.empty()) return false;
    key = keys.front();
    return true;
}

void runEditor(benchmark::State& state, Peer peer, std::deque<std::string> untimed,
               std::function<std::string(Run&)> timed, std::deque<std::string> leaving) {
    Run r;
    r.state = &state;
    r.peer = peer;
    r.untimed = std::move(untimed);
    r.nextTimed = std::move(timed);
    r.leaving = std::move(leaving);
    r.devNull = ::open("/dev/null", O_WRONLY);
    FILE* cursesOut = nullptr;
    FILE* cursesIn = nullptr;
    if (peer == Peer::Ncurses) {
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        r.pipeIn = fds[1];
        cursesIn = ::fdopen(fds[0], "r");
        cursesOut = std::fopen("/dev/null", "w");
        r.curses = openNcursesDevice(cursesOut, cursesIn);
    }
    current = &r;
    Device d;
    d.present = present;
    d.readKey = readKey;
    startConsole(d);
    buildCatalogue();
    applyDefaults();
    languageFileName.assign("PALVEK5.LNG");
    AllowedChars.reset();
    for (int c = 32; c <= 223; ++c)
        AllowedChars.set(static_cast<std::size_t>(c));
    hideCursor();
    setEntryColours(false);
    drawEditorFrame();
    browseEntries();
    if (peer == Peer::Ncurses) {
        r.curses.finish(nullptr, console.screen, 0);
        std::fclose(cursesOut);
        std::fclose(cursesIn);
        ::close(r.pipeIn);
    }
    ::close(r.devNull);
    state.SetItemsProcessed(r.keys);
}

const std::deque<std::string> kLeave = {"\x1b", "n"};

void moveInsideView(benchmark::State& state, Peer peer) {
    runEditor(
        state, peer, {}, [](Run& r) { return r.keys % 2 ? kDown : kUp; }, kLeave);
}

void scrollList(benchmark::State& state, Peer peer) {
    std::deque<std::string> ready(17, kDown);
    runEditor(
        state, peer, ready,
        [](Run& r) {
            // 43 scrolls take the bar from entry 18 to 61; then back, untimed.
            if (r.keys % 43 == 0) {
                r.untimed.push_back(kHome);
                for (int i = 0; i < 17; ++i)
                    r.untimed.push_back(kDown);
            }
            return kDown;
        },
        kLeave);
}

void typeInField(benchmark::State& state, Peer peer) {
    // Entry 3, 43 characters in a field of 65: append one, rub it out again.
    runEditor(state, peer, {kDown, kDown, "\r", kEnd},
              [](Run& r) { return r.keys % 2 ? std::string("x") : std::string("\x7f"); },
              {"\r", "\x1b", "n"});
}

void homeAndEnd(benchmark::State& state, Peer peer) {
    runEditor(
        state, peer, {}, [](Run& r) { return r.keys % 2 ? kEnd : kHome; }, kLeave);
}

// Collects each benchmark's CPU time per key, for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> perKeyNs;
    void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override {
        // With repetitions the median stands for the action; a single run
        // stands for itself.
        for (const auto& run : runs) {
            const auto items = run.counters.find("items_per_second");
            if (items == run.counters.end() || items->second.value <= 0) continue;
            std::string name = run.benchmark_name();
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            if (median) name = name.substr(0, name.size() - std::string("_median").size());
            if (median || !perKeyNs.count(name)) perKeyNs[name] = 1e9 / items->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    ::setenv("TERM", "xterm-256color", 0);
    ::setenv("ESCDELAY", "1", 1); // only the untimed Esc that leaves the editor waits for it
    const std::pair<const char*, void (*)(benchmark::State&, Peer)> actions[] = {
        {"move_inside_view", moveInsideView},
        {"scroll_list", scrollList},
        {"type_in_field", typeInField},
        {"home_and_end", homeAndEnd},
    };
    for (const auto& [name, fn] : actions) {
        benchmark::RegisterBenchmark((std::string(name) + "/quilmor").c_str(), fn, Peer::Quilmor);
        benchmark::RegisterBenchmark((std::string(name) + "/ncurses").c_str(), fn, Peer::Ncurses);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n| action | quilmor ns/key | ncurses ns/key | quilmor/ncurses |\n"
                "|---|---:|---:|---:|\n");
    for (const auto& [name, fn] : actions) {
        const double q = reporter.perKeyNs[std::string(name) + "/quilmor"];
        const double n = reporter.perKeyNs[std::string(name) + "/ncurses"];
        std::printf("| %s | %.0f | %.0f | %.2f |\n", name, q, n, n > 0 ? q / n : 0.0);
    }
    return 0;
}
