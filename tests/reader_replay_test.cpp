// What a screen reader's own copy of the screen holds: the renderer's bytes
// replayed through pyte (the model console screen readers keep) must give
// the frame meant after every step, scrolls of the list in both directions
// and a note on the last row included, on 25 rows and on 24.
#include "console/renderer.h"
#include "frame_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const char* const kReplay = QUILMOR_SOURCE_DIR "/tests/tools/pyte_replay.py";

bool havePyte() {
    return std::system("/usr/bin/python3 -c 'import pyte' >/dev/null 2>&1") == 0;
}

void fillList(ScreenFrame& f, int first) {
    for (int y = 5; y <= 22; ++y) {
        const std::string text = "entry " + std::to_string(first + y - 5) + " text";
        for (int x = 1; x <= 80; ++x)
            put(f, x, y, x <= static_cast<int>(text.size()) ? text[x - 1] : ' ', 0x07);
    }
}

void putText(ScreenFrame& f, int y, const std::string& text) {
    for (int x = 1; x <= 80; ++x)
        put(f, x, y, x <= static_cast<int>(text.size()) ? text[x - 1] : ' ', 0x07);
}

std::string rowText(const ScreenFrame& f, int y) {
    std::string s;
    for (int x = 1; x <= 80; ++x)
        s += static_cast<char>(cellChar(f.cells, x, y));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

TEST(ReaderReplay, AScreenReadersCopyEqualsTheFrameAfterEveryScroll) {
    if (!havePyte()) GTEST_SKIP() << "python3-pyte is not installed";
    for (const int rows : {25, 24}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        TerminalScreen shown;
        shown.rows = rows;
        shown.columns = 80;
        std::string out = "\x1b[?7l";
        std::vector<ScreenFrame> frames;
        ScreenFrame f = blankFrame();
        putText(f, 1, "eg: [W]rite");
        putText(f, 3, "Expect string with max. length 12");
        putText(f, 23, "----------");
        putText(f, 24, "Editing LNG-File: PALVEK5.LNG");
        const auto step = [&] {
            renderFrame(shown, f, out);
            out += '\0';
            frames.push_back(f);
        };
        fillList(f, 1);
        step();
        for (int first = 2; first <= 30; ++first) { // the bar past the last row, 29 times
            fillList(f, first);
            putText(f, 3,
                    first % 2 ? "Hot-Key for string above." : "Expect string with max. length 12");
            // A row below the band changes with it: the cursor goes on from
            // the band's last row to the next by a line end.
            putText(f, 23, first % 2 ? "==========" : "----------");
            step();
        }
        putText(f, rows, "\xFE entry 4: hot key S is not the bracketed letter [X] of entry 3");
        step();
        for (int first = 29; first >= 20; --first) {
            fillList(f, first);
            step();
        }
        const std::filesystem::path bytes = std::filesystem::temp_directory_path() /
                                            ("quilmor-replay-" + std::to_string(::getpid()));
        std::ofstream(bytes, std::ios::binary) << out;
        FILE* p = ::popen(("/usr/bin/python3 " + std::string(kReplay) + " 80 " +
                           std::to_string(rows) + " < " + bytes.string())
                              .c_str(),
                          "r");
        ASSERT_NE(p, nullptr);
        std::string replayed;
        std::array<char, 4096> buf;
        for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;)
            replayed.append(buf.data(), n);
        ::pclose(p);
        std::filesystem::remove(bytes);
        std::istringstream in(replayed);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            for (int y = 1; y <= rows; ++y) {
                std::string line;
                ASSERT_TRUE(std::getline(in, line));
                // pyte shows the code page's glyphs in Unicode; the frame's
                // ASCII rows are compared, the note's square by its text.
                const std::string want = rowText(frames[i], y);
                if (want.starts_with("\xFE"))
                    EXPECT_EQ(line.substr(line.find(' ')), want.substr(1)) << "row " << y;
                else
                    EXPECT_EQ(line, want) << "row " << y;
            }
            std::string separator;
            ASSERT_TRUE(std::getline(in, separator));
            ASSERT_EQ(separator, "\f");
        }
    }
}

} // namespace
