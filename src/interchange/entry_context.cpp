/*
 * Makes the PO context of an entry and reads it back, taking only the exact spelling it writes, so
 * "entry 07" is refused.
 */
#include "interchange/entry_context.h"

#include "langfile/catalogue.h"

#include <charconv>

std::string contextOfEntry(int entry) {
    return "entry " + std::to_string(entry);
}

std::optional<int> entryOfContext(std::string_view ctx) {
    constexpr std::string_view prefix = "entry ";
    if (ctx.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view digits = ctx.substr(prefix.size());
    if (digits.empty() || digits.size() > 2 || digits[0] == '0') return std::nullopt;
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // from_chars stops at the first byte that is no digit: "7x" gives 7 but ends early.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    if (n < 1 || n > kEntryCount) return std::nullopt;
    return n;
}
