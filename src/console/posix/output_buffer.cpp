#include "console/posix/output_buffer.h"

#include "console/telnet_filter.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

void flushOutput(OutputBuffer& out) {
    if (out.telnet) out.pending = escapeTelnetOutput(out.pending);
    std::size_t done = 0;
    while (done < out.pending.size() && !out.dead) {
        const ssize_t n = ::write(out.fd, out.pending.data() + done, out.pending.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{out.fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            out.dead = true;
        }
    }
    out.pending.clear();
}
