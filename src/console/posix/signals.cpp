#include "console/posix/signals.h"

#include "console/text_console.h"
#include "os/held_signals.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

SignalFlags signalFlags;

namespace {

int wakePipe[2] = {-1, -1};

void wake() {
    const int saved = errno;
    const char b = 0;
    [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &b, 1);
    errno = saved;
}

void onSignal(int sig) {
    switch (sig) {
    case SIGWINCH: signalFlags.resized = 1; break;
    case SIGTSTP: signalFlags.suspendRequested = 1; break;
    case SIGCONT: signalFlags.continued = 1; break;
    default:
        // A termination request outranks a break; a second break changes nothing.
        if (pendingInterrupt == 0 || sig != SIGINT) pendingInterrupt = sig;
        break;
    }
    wake();
}

// Prepared at start, so that the handler makes only async-signal-safe calls.
char fatalRestore[64];
std::size_t fatalRestoreLength = 0;
int fatalOutFd = -1;
const TerminalModes* fatalModes = nullptr;

void onFatalSignal(int sig) {
    if (fatalOutFd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fatalOutFd, fatalRestore, fatalRestoreLength);
    }
    if (fatalModes != nullptr && fatalModes->raw)
        ::tcsetattr(fatalModes->fd, TCSANOW, &fatalModes->saved);
    // The handler was reset on entry: the signal now does what it would
    // have done without us.
    ::raise(sig);
}

void catchSignals(void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT})
        ::sigaction(sig, &sa, nullptr);
}

} // namespace

void installSignalHandlers(int outFd, std::string_view restore, const TerminalModes* modes) {
    if (::pipe(wakePipe) == 0) {
        for (int fd : wakePipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    catchSignals(onSignal);
    fatalOutFd = outFd;
    fatalModes = modes;
    fatalRestoreLength = std::min(restore.size(), sizeof fatalRestore);
    std::copy_n(restore.begin(), fatalRestoreLength, fatalRestore);
    struct sigaction fatal {};
    fatal.sa_handler = onFatalSignal;
    fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&fatal.sa_mask);
    for (int sig : {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        ::sigaction(sig, &fatal, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

int signalWakeFd() {
    return wakePipe[0];
}

void drainSignalWake() {
    char buf[64];
    while (::read(wakePipe[0], buf, sizeof buf) > 0) {
    }
}

void stopForSuspend() {
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGTSTP); // stops here until the shell continues us
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTSTP, &sa, nullptr);
}

// Break, termination and hang-up wait while a save replaces a file; they
// act once it is done.
HeldSignals::HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&held, sig);
    ::sigprocmask(SIG_BLOCK, &held, &previous);
}

HeldSignals::~HeldSignals() {
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}
