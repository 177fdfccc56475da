// What a telnet client sends, as the key decoder must see it: keys only, a
// size where the client reports one, whatever way the reads split it.
#include "console/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Table cases and two single tests push raw telnet bytes through the input filter and compare the
// keys and window sizes that come out. The helper cuts one input into reads of equal length,
// passes them in order to a single filter object and gathers the result. Each input is run at
// every read length from one byte up to the whole, so a command split at any point must give the
// same answer as one that arrives complete. Output escaping is checked apart from this, as it
// needs no state.
struct Filtered {
    std::string keys;
    TelnetSize size;
};

// The bytes split into reads of step bytes.
Filtered filter(const std::string& in, std::size_t step) {
    // One filter serves all the reads, since a read may end between 255 and the byte that gives it
    // meaning; a new one per read would lose that.
    TelnetFilter f;
    std::vector<std::uint8_t> keys;
    Filtered out;
    for (std::size_t at = 0; at < in.size(); at += step) {
        // Fresh for each read, so that reported speaks of this read alone and a later read without
        // a size cannot overwrite an earlier one.
        TelnetSize size;
        const std::string part = in.substr(at, step);
        filterTelnetInput(f, reinterpret_cast<const std::uint8_t*>(part.data()), part.size(), keys,
                          size);
        if (size.reported) out.size = size;
    }
    out.keys.assign(keys.begin(), keys.end());
    return out;
}

// Takes ints so that 255 can be written plainly, and keeps zero bytes, at which a string literal
// would be cut off.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b)
        s += static_cast<char>(c);
    return s;
}

TEST(TelnetFilter, TakesOutWhatIsNoKeyWhateverTheReads) {
    struct Case {
        const char* name;
        std::string in, keys;
        // Left at 0 where no size may be reported; the loop below derives the expected flag from
        // columns. In the doubled case 1, 255, 255 stands for the two bytes 1 and 255, thus 1 *
        // 256 + 255 = 511.
        int columns = 0, rows = 0;
    } cases[] = {
        {"plain keys", "ab\x1b[A", "ab\x1b[A"},
        {"negotiations", bytes({255, 253, 3, 'a', 255, 251, 1, 255, 252, 34, 255, 254, 24, 'b'}),
         "ab"},
        {"commands of their own", bytes({255, 241, 'x', 255, 249, 255, 246, 'y'}), "xy"},
        {"IAC IAC is 255", bytes({'a', 255, 255, 'b'}), bytes({'a', 255, 'b'})},
        {"CR NUL is one Enter", bytes({13, 0, 'q'}), "\rq"},
        {"CR LF is one Enter", bytes({13, 10, 'q'}), "\rq"},
        {"CR alone", bytes({13, 'q'}), "\rq"},
        {"CR CR NUL", bytes({13, 13, 0}), "\r\r"},
        {"a lone LF stays", bytes({10}), "\n"},
        {"NAWS", bytes({255, 250, 31, 0, 80, 0, 25, 255, 240, 'k'}), "k", 80, 25},
        {"NAWS with 255 doubled", bytes({255, 250, 31, 1, 255, 255, 0, 30, 255, 240}), "", 511, 30},
        {"the last NAWS counts",
         bytes({255, 250, 31, 0, 90, 0, 30, 255, 240, 255, 250, 31, 0, 100, 0, 40, 255, 240}), "",
         100, 40},
        {"another subnegotiation", bytes({255, 250, 24, 0, 'x', 't', 'e', 'r', 'm', 255, 240, 'z'}),
         "z"},
        {"a long subnegotiation",
         bytes({255, 250, 39}) + std::string(100, 'v') + bytes({255, 240}) + "w", "w"},
        {"a NAWS too short", bytes({255, 250, 31, 0, 80, 255, 240}), ""},
        {"a subnegotiation cut by a command", bytes({255, 250, 31, 0, 255, 253, 1, 'm'}), "m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t step = 1; step <= c.in.size(); ++step) {
            SCOPED_TRACE(step);
            const Filtered f = filter(c.in, step);
            EXPECT_EQ(f.keys, c.keys);
            EXPECT_EQ(f.size.reported, c.columns != 0);
            EXPECT_EQ(f.size.columns, c.columns);
            EXPECT_EQ(f.size.rows, c.rows);
        }
    }
}

TEST(TelnetFilter, OutputDoublesEvery255) {
    // Three bytes of 255 among five make eight on the wire.
    EXPECT_EQ(escapeTelnetOutput(bytes({'a', 255, 'b', 255, 255})),
              bytes({'a', 255, 255, 'b', 255, 255, 255, 255}));
    EXPECT_EQ(escapeTelnetOutput("\x1b[1;1H"), "\x1b[1;1H");
}

} // namespace

namespace {

// Each size with its place among the key bytes, however the reads split.
TEST(TelnetFilter, EachSizeIsPlacedAmongTheKeys) {
    const std::string naws60 = bytes({255, 250, 31, 0, 60, 0, 20, 255, 240});
    const std::string naws80 = bytes({255, 250, 31, 0, 80, 0, 25, 255, 240});
    const std::string in = "ab" + naws60 + "c" + naws80;
    for (std::size_t step = 1; step <= in.size(); ++step) {
        SCOPED_TRACE(step);
        TelnetFilter f;
        TelnetSize size;
        std::vector<std::uint8_t> keys;
        // Gathers over all reads, as keys does, so a place counts from the first key of the input
        // and not of the read: 2 after "ab", 3 after "abc".
        std::vector<TelnetResize> resizes;
        for (std::size_t at = 0; at < in.size(); at += step) {
            const std::string part = in.substr(at, step);
            filterTelnetInput(f, reinterpret_cast<const std::uint8_t*>(part.data()), part.size(),
                              keys, size, &resizes);
        }
        // Stops here on a wrong count, before the elements are indexed.
        ASSERT_EQ(resizes.size(), 2u);
        EXPECT_EQ(resizes[0].at, 2u);
        EXPECT_EQ(resizes[0].columns, 60);
        EXPECT_EQ(resizes[1].at, 3u);
        EXPECT_EQ(resizes[1].rows, 25);
        EXPECT_EQ(std::string(keys.begin(), keys.end()), "abc");
    }
}

} // namespace
