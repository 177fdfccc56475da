// What the help says of the system itself: what stops the editor from
// outside, and where a user's kept edits go when not beside the file.
#pragma once

// "SIGHUP or SIGTERM"; on Windows the console's own ends.
extern const char* const kStoppedFromOutside;
// "~/.local/state/quilmor"; on Windows "%LOCALAPPDATA%\quilmor".
extern const char* const kUserKeptEditsPlace;
