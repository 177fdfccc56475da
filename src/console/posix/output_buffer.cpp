/*
 * Sends the gathered bytes until they are all out or the line is dead, and asks the system how
 * much of them still waits.
 */
#include "console/output_buffer.h"

#include "console/telnet_filter.h"

#include "console/line_device.h"

#include <cerrno>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

void flushOutput(OutputBuffer& out) {
    // Escaping covers the whole buffer once; since each flush empties it, no byte is doubled
    // twice.
    if (out.telnet) out.pending = escapeTelnetOutput(out.pending);
    std::size_t done = 0;
    while (done < out.pending.size() && !out.dead) {
        const ssize_t n = ::write(out.fd, out.pending.data() + done, out.pending.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // A full line is waited on for up to 100 ms at a time, then written to again.
            pollfd p{out.fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            out.dead = true;
        }
    }
    // Cleared on a dead line too, so unsent bytes do not pile up.
    out.pending.clear();
}

long long lineBacklog(int fd, bool socket) {
    int n = 0;
#ifdef SIOCOUTQNSD
    // Not yet sent, not merely not yet acknowledged: a long round trip on a
    // fast line holds nothing back.
    if (socket) return ::ioctl(fd, SIOCOUTQNSD, &n) == 0 ? n : 0;
#else
    if (socket) return 0;
#endif
    return ::ioctl(fd, TIOCOUTQ, &n) == 0 ? n : 0;
}
