// The Windows console device, in the Windows build's probe, under wine in
// a tmux pane: the cells it writes as the pane shows them, and the keys
// tmux types as the PC keys they are. Run
// where QUILMOR_WINDOWS_PROBE names the probe (tools/cross-build windows).
#include "base/cp437.h"
#include "tmux_session.h"

#include <cstdlib>

namespace {

namespace fs = std::filesystem;

const char* probe() {
    return std::getenv("QUILMOR_WINDOWS_PROBE");
}

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

class WindowsConsole : public ::testing::Test {
  protected:
    fs::path dir = fs::temp_directory_path();
    std::unique_ptr<TmuxSession> t;

    void SetUp() override {
        if (probe() == nullptr) GTEST_SKIP() << "QUILMOR_WINDOWS_PROBE names no probe";
        const fs::path wine = fs::path(QUILMOR_SOURCE_DIR) / "tools" / "wine-run";
        t = std::make_unique<TmuxSession>(dir,
                                          shellQuote(wine.string()) + " " + shellQuote(probe()));
        ASSERT_TRUE(t->waitForText("probe ready", 20000));
        ASSERT_TRUE(t->waitForQuietScreen(300));
    }
};

TEST_F(WindowsConsole, EveryGlyphAndEveryAttributeShowsAsThePcHasIt) {
    const std::vector<std::string> lines = t->lines();
    for (int row = 0; row < 4; ++row) {
        std::string expected;
        for (int b = row * 64; b < row * 64 + 64; ++b)
            expected +=
                b == 0 ? std::string(" ") : utf8(cp437ToUnicode(static_cast<std::uint8_t>(b)));
        EXPECT_EQ(lines[row].substr(0, expected.size()), expected) << "glyph row " << row + 1;
    }
    TerminalModel m = t->colours();
    for (int a = 0; a < 256; ++a) {
        const TerminalModel::Cell& c = m.at(1 + 2 * (a % 16), 6 + a / 16);
        EXPECT_EQ(c.glyph, U'X');
        EXPECT_EQ(c.attr, a) << "attribute " << a;
    }
}

TEST_F(WindowsConsole, KeysArriveAsThePcKeysAndEscEndsIt) {
    // Until wine's console reads the pane, keys go nowhere: "a" until it
    // comes through.
    std::string before;
    for (int tries = 0; tries < 20 && before.find("61/00") == std::string::npos; ++tries) {
        t->type("a");
        t->waitFor([&] { return t->line(24).find("61/00") != std::string::npos; }, 500);
        before = t->line(24);
    }
    ASSERT_NE(before.find("61/00"), std::string::npos);
    const std::string warmUp = before.substr(0, before.find_last_not_of(' ') + 1) + " ";
    t->keys({"Down", "F1", "S-F1", "F12", "M-x", "C-a", "Enter", "Tab", "BSpace", "PPage", "NPage",
             "IC", "DC", "Left", "Right", "Up"});
    t->type("aä");
    t->keys({"-H", "1b", "5b", "48", "1b", "5b", "46"}); // Home and End as \e[H and \e[F
    const std::string named = warmUp +
                              "00/50 00/3B 00/54 00/86 00/2D 01/00 0D/00 09/00 08/00 00/49 "
                              "00/51 00/52 00/53 00/4B 00/4D 00/48 61/00 84/00 00/47 00/4F";
    const auto typed = [&] { return t->line(24) + t->line(25); };
    EXPECT_TRUE(t->waitFor([&] { return typed().find("00/47 00/4F") != std::string::npos; }));
    EXPECT_EQ(typed().substr(0, named.size()), named);
    // Esc ends the probe; its last line goes out after the screen. Whether
    // the user's buffer is the active one again wine cannot show: it does
    // not draw a buffer anew when it is made active, and it shows a line
    // written to a buffer that is not.
    t->key("Escape");
    EXPECT_TRUE(t->waitForText("probe done"));
    EXPECT_EQ(t->exitStatus(), 0);
}

} // namespace
