#include "os/processes.h"

#include <cerrno>
#include <csignal>
#include <limits.h>
#include <unistd.h>

std::string thisHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "unknown";
    return name;
}

unsigned long thisProcessId() {
    return static_cast<unsigned long>(::getpid());
}

bool processRuns(unsigned long pid) {
    if (pid == 0 || pid > static_cast<unsigned long>(INT_MAX)) return false;
    // Another user's process cannot be signalled, but runs.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
