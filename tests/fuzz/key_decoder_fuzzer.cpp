// Any bytes from a terminal, in any profile, split across reads with the
// escape timeout running out between some of them: the decoder gives only
// real PC keys, never holds more than its buffer, and gives the same keys
// whether the bytes come at once or one by one.
#include "console/key_decoder.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr TerminalProfile kProfiles[] = {kUnicodeProfile,
                                         kBbsProfile,
                                         kSynctermProfile,
                                         {true, false, false}}; // a CP437 locale on an xterm

void check(const KeyDecoder& d, const std::vector<KeyEvent>& keys) {
    if (d.pendingLength > d.pending.size()) std::abort();
    for (const KeyEvent& k : keys) {
        if (k.charCode != 0 && k.scanCode != 0) std::abort();
        // A character with no key of its own is none, and named.
        if (k.unicode != 0 && (k.charCode != 0 || k.scanCode != 0)) std::abort();
        if (k.charCode == 0 && k.unicode == 0 && !isExtendedScanCode(k.scanCode)) std::abort();
    }
}

std::vector<KeyEvent> decodeWhole(TerminalProfile p, const std::uint8_t* data, std::size_t size,
                                  std::size_t step) {
    KeyDecoder d;
    d.profile = p;
    std::vector<KeyEvent> out;
    for (std::size_t at = 0; at < size; at += step) {
        decodeKeys(d, data + at, std::min(step, size - at), out);
        check(d, out);
    }
    expireKeys(d, out);
    check(d, out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const TerminalProfile profile = kProfiles[data[0] % 4];
    const std::uint8_t* bytes = data + 1;
    const std::size_t n = size - 1;

    // Reads of the sizes the input's own bytes pick, an expiry after some.
    KeyDecoder d;
    d.profile = profile;
    std::vector<KeyEvent> keys;
    for (std::size_t at = 0; at < n;) {
        const std::size_t len = std::min<std::size_t>(1 + bytes[at] % 8, n - at);
        decodeKeys(d, bytes + at, len, keys);
        check(d, keys);
        if (bytes[at] & 0x80) expireKeys(d, keys);
        check(d, keys);
        at += len;
    }
    expireKeys(d, keys);
    check(d, keys);

    // No expiry inside a sequence: one read or a byte at a time, the same keys.
    if (decodeWhole(profile, bytes, n, n == 0 ? 1 : n) != decodeWhole(profile, bytes, n, 1))
        std::abort();
    return 0;
}
