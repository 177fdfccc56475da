/*
 * Builds the text of file errors; the programs using a file are looked up only when EBUSY got the
 * general used-by-another wording.
 */
#include "os/file_holders.h"

#include "os/file_system.h"

#include <cerrno>
#include <cstring>

std::string whyNotOpenedAt(const FilePlace& place, int error) {
    std::string why = whyNotOpened(error);
    if (error == EBUSY && why == kUsedByAnother) {
        const std::string who = programsUsing(place);
        if (!who.empty()) why += ": " + who;
    }
    return why;
}

std::string fileAndReason(const std::string& name, const std::string& reason) {
    return name + ": " + reason;
}
