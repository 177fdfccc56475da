/*
 * Waits for input and signals in a single poll, then turns one read of up to 256 bytes into keys.
 * Each read that brings bytes stamps lastByteMs, from which escapeWaitMs measures how long an
 * unfinished sequence may still wait. End of file or a lasting error sets ended, and inputReady
 * then reports nothing more.
 */
#include "console/posix/input_reader.h"

#include "console/posix/signals.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <unistd.h>
#include <vector>

long long monotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool inputReady(const InputReader& reader) {
    if (reader.ended) return false;
    pollfd p{reader.fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

int escapeWaitMs(const InputReader& reader) {
    if (!keysPending(reader.decoder)) return -1;
    // A last byte at 1000 with a timeout of 50 leaves 20 at 1030, and 0 from 1050 on.
    const long long left = reader.lastByteMs + reader.escapeTimeoutMs - monotonicMs();
    return left > 0 ? static_cast<int>(left) : 0;
}

void waitForInput(InputReader& reader, int timeoutMs, std::vector<KeyEvent>& keys) {
    const int wakeFd = signalWakeFd();
    pollfd fds[2] = {{reader.fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
    if (ready < 0) {
        if (errno != EINTR) reader.ended = true;
        return;
    }
    if (ready == 0) return;
    // The handler's byte stays in the pipe until drained; left there, it would end every later
    // poll at once.
    if (fds[1].revents & POLLIN) drainSignalWake();
    // Hang-up and errors go on to the read, whose result sets ended; returning here would make the
    // caller spin.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return;
    std::uint8_t buf[256];
    const ssize_t n = ::read(reader.fd, buf, sizeof buf);
    if (n > 0) {
        const std::size_t count = static_cast<std::size_t>(n);
        if (reader.telnet) {
            std::vector<std::uint8_t> data;
            std::vector<TelnetResize> resizes;
            filterTelnetInput(reader.filter, buf, count, data, reader.size, &resizes);
            // The keys before each size, the size, then the keys after it.
            std::size_t from = 0;
            // With two plain characters, a size, then a third, the size is recorded after two
            // keys. keys.size() also counts what the caller's vector already held.
            for (const TelnetResize& r : resizes) {
                decodeKeys(reader.decoder, data.data() + from, r.at - from, keys);
                reader.sizeChanges.push_back({keys.size(), r.columns, r.rows});
                from = r.at;
            }
            decodeKeys(reader.decoder, data.data() + from, data.size() - from, keys);
        } else {
            decodeKeys(reader.decoder, buf, count, keys);
        }
        reader.lastByteMs = monotonicMs();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        reader.ended = true;
    }
}
