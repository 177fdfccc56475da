// A text of at most Capacity single-byte (code page 437) characters, stored
// as a length byte followed by Capacity character bytes, as in the language
// file. Bytes behind the text are kept as they are, never cleared.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

template <std::size_t Capacity> struct CountedString {
    static_assert(Capacity >= 1 && Capacity <= 255);
    std::uint8_t length = 0;
    std::array<std::uint8_t, Capacity> chars{};

    static constexpr std::size_t capacity = Capacity;

    std::span<const std::uint8_t> text() const { return {chars.data(), length}; }

    // Assigning a longer text cuts it to the capacity without a word.
    void assign(std::span<const std::uint8_t> bytes) {
        length = static_cast<std::uint8_t>(std::min(bytes.size(), Capacity));
        std::copy_n(bytes.begin(), length, chars.begin());
    }
    void assign(std::string_view s) {
        assign({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
    }
    template <std::size_t Other> void assign(const CountedString<Other>& other) {
        assign(other.text());
    }

    std::string_view view() const { return {reinterpret_cast<const char*>(chars.data()), length}; }
    bool operator==(std::string_view s) const { return view() == s; }
};

template <std::size_t N> CountedString<N> makeCounted(std::string_view s) {
    CountedString<N> out;
    out.assign(s);
    return out;
}
