// The editor's session on its line: the time it has, and the unsaved edits
// kept when it ends without the user's leave (the line dropped, a hang-up
// or termination signal, the time or the idle limit, a caller's Ctrl-C), and
// offered again at the next start.
#pragma once

#include "console/device.h"
#include "console/text_console.h"
#include "editor/session.h"
#include "shell/board_log.h"

#include <string>
#include <vector>

struct SessionLimits {
    int minutesLeft = -1; // -1: none
    int idleMinutes = -1; // -1: none
    // A caller on a remote line (a door's, ssh): a Ctrl-C keeps the work as
    // a hang-up does.
    bool remote = false;
    // Whose edits are kept: the door's caller; empty for the user the
    // program runs as.
    std::string caller;
    // A door's caller, who has no shell: told what they can do, never a
    // command to run.
    bool callersLine = false;
    // Where standard error is the board's log: how the session ended goes
    // there too, and what the sysop can do about it.
    BoardLog log;
};

// The kept edits of one session, made where the session is and handed to
// the console's line (at an end without leave) and to the editor (at its
// start, after each save).
struct KeptWork {
    std::string languageNumber; // the editor's N, for the sysop's --kept N
    SessionLimits limits;
    std::string caller; // whose edits are kept
    // The kept file the session took edits in from, and which: they leave
    // the store once a save has put them on disk.
    std::string takenFrom;
    std::vector<int> taken;
};

// The limits on the device's clock and what the editor does at their
// approach and at such an end, for the console to start with; work is
// made for them, and must outlive the line. languageNumber is the
// editor's N.
LineSession watchLine(const Device& device, const SessionLimits& limits,
                      const std::string& languageNumber, KeptWork& work);

// At the start: kept edits of the session's caller (its keptWork) are offered to be taken in as
// edits; conflicts with what was saved since are named, and stay kept.
void offerKeptEdits(Session& session);

// After a save: the entries taken in are on disk now, and leave the store.
void dropTakenEdits(Session& session);
