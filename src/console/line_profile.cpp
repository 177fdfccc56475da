/*
 * Picks a line's starting profile from its setup and the environment, and from these whether its
 * keys need the longer escape wait.
 */
#include "console/line_profile.h"

#include <cstdlib>

LineChoice chooseLineProfile(const LineSetup& line, bool canProbe) {
    LineChoice choice;
    // A QUILMOR_TERMINAL set to nothing still counts as set and stops the probe.
    choice.probes = canProbe && line.remote && std::getenv("QUILMOR_TERMINAL") == nullptr;
    choice.profile = choice.probes ? kBbsProfile : profileFromEnvironment(choice.warning);
    choice.callersLine = line.remote;
    // Must follow the profile's choice, since ansiBbs alone makes a local line far.
    choice.farLine = line.remote || line.socketFd >= 0 || choice.profile.ansiBbs || overSsh() ||
                     std::getenv("SSH_TTY") != nullptr;
    return choice;
}

bool overSsh() {
    return std::getenv("SSH_CONNECTION") != nullptr;
}
