// The wait for input on a POSIX line: poll the terminal or socket and the
// signals' pipe, read what came.
#include "console/input_reader.h"

#include "console/line_device.h"
#include "console/posix/signals.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <unistd.h>
#include <vector>

// Sleeps in poll until input, a signal's wake byte or the timeout, then makes at most one read and
// hands its bytes to takeInput; end of file or a lasting error sets reader.ended.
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

void waitForInput(InputReader& reader, int timeoutMs, std::vector<KeyEvent>& keys) {
    const int wakeFd = signalWakeFd();
    pollfd fds[2] = {{reader.fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // Without a wake pipe only the first entry is polled; fds[1].revents then keeps its initial 0,
    // so nothing is drained below.
    const int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
    if (ready < 0) {
        if (errno != EINTR) reader.ended = true;
        return;
    }
    if (ready == 0) return;
    if (fds[1].revents & POLLIN) drainSignalWake();
    // Hang-up and error conditions go on to the read as well, since its 0 or errno decides whether
    // input has ended.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return;
    std::uint8_t buf[256];
    const ssize_t n = ::read(reader.fd, buf, sizeof buf);
    if (n > 0) {
        takeInput(reader, buf, static_cast<std::size_t>(n), keys);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        reader.ended = true;
    }
}
