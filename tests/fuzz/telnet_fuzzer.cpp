// Any bytes from a telnet client, split across reads as the input's own
// bytes pick, then through the key decoder: the filter's state stays
// bounded, it gives the same keys and size however the reads split, and
// the decoder gives only real PC keys.
#include "console/key_decoder.h"
#include "console/telnet_filter.h"

#include <cstdlib>
#include <vector>

namespace {

struct Result {
    std::vector<std::uint8_t> keys;
    TelnetSize size;
};

Result run(const std::uint8_t* data, std::size_t size, const std::uint8_t* steps) {
    TelnetFilter f;
    Result r;
    for (std::size_t at = 0, k = 0; at < size; ++k) {
        const std::size_t len =
            steps == nullptr ? 1 : std::min<std::size_t>(1 + steps[k % size] % 7, size - at);
        TelnetSize s;
        filterTelnetInput(f, data + at, len, r.keys, s);
        if (f.subLength > f.sub.size()) std::abort();
        if (s.reported) {
            if (s.columns < 0 || s.columns > 65535 || s.rows < 0 || s.rows > 65535) std::abort();
            r.size = s;
        }
        at += len;
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Result split = run(data, size, data);
    const Result single = run(data, size, nullptr);
    if (split.keys != single.keys || split.size.reported != single.size.reported ||
        split.size.columns != single.size.columns || split.size.rows != single.size.rows)
        std::abort();
    if (split.keys.size() > size) std::abort();
    KeyDecoder d;
    d.profile = kBbsProfile;
    std::vector<KeyEvent> keys;
    decodeKeys(d, split.keys.data(), split.keys.size(), keys);
    expireKeys(d, keys);
    for (const KeyEvent& k : keys)
        if (k.charCode != 0 && k.scanCode != 0) std::abort();
    return 0;
}
