// The telnet layer between a caller's socket and the key decoder: what the
// client sends besides keys (commands, negotiations, subnegotiations) taken
// out, the window size it reports (NAWS) kept, Enter as telnet sends it
// (CR NUL, CR LF) one Enter; and on output every byte 255 doubled. Pure: the
// same bytes give the same result however the reads split them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TelnetFilter {
    enum class State { Data, Command, Option, Sub, SubCommand, AfterCr } state = State::Data;
    std::array<std::uint8_t, 16> sub{}; // the subnegotiation so far (NAWS needs 5)
    std::size_t subLength = 0;
    bool subOverflow = false;
};

// The window size the client last reported, where it did in these bytes.
struct TelnetSize {
    bool reported = false;
    int columns = 0, rows = 0;
};

// A size the client reported, and where among the key bytes it came: after
// the first at of them.
struct TelnetResize {
    std::size_t at = 0;
    int columns = 0, rows = 0;
};

// Takes count bytes off the socket; the caller's keys go to keys (as bytes
// for the key decoder), a size the client reported to size and, with its
// place among the keys, to resizes.
void filterTelnetInput(TelnetFilter& filter, const std::uint8_t* bytes, std::size_t count,
                       std::vector<std::uint8_t>& keys, TelnetSize& size,
                       std::vector<TelnetResize>* resizes = nullptr);

// The bytes for the socket: every 255 doubled, as telnet's data needs.
std::string escapeTelnetOutput(std::string_view bytes);
