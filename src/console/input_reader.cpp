/*
 * Feeds bytes from the line to the key decoder and works out how long an unfinished sequence may
 * still wait.
 */
#include "console/input_reader.h"

#include <vector>

int escapeWaitMs(const InputReader& reader) {
    if (!keysPending(reader.decoder)) return -1;
    // With a timeout of 40, the last byte at 1000 and the clock at 1015, 25 ms are left.
    const long long left = reader.lastByteMs + reader.escapeTimeoutMs - monotonicMs();
    return left > 0 ? static_cast<int>(left) : 0;
}

void takeInput(InputReader& reader, const std::uint8_t* bytes, std::size_t count,
               std::vector<KeyEvent>& keys) {
    if (reader.telnet) {
        std::vector<std::uint8_t> data;
        std::vector<TelnetResize> resizes;
        filterTelnetInput(reader.filter, bytes, count, data, reader.size, &resizes);
        // The keys before each size, the size, then the keys after it.
        std::size_t from = 0;
        for (const TelnetResize& r : resizes) {
            decodeKeys(reader.decoder, data.data() + from, r.at - from, keys);
            // The count includes keys already in the vector on entry; a sequence split by the size
            // stays pending and completes after it.
            reader.sizeChanges.push_back({keys.size(), r.columns, r.rows});
            from = r.at;
        }
        decodeKeys(reader.decoder, data.data() + from, data.size() - from, keys);
    } else {
        decodeKeys(reader.decoder, bytes, count, keys);
    }
    reader.lastByteMs = monotonicMs();
}
