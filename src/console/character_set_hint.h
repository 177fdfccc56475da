// A caller's way out of a screen drawn in the wrong character set, named
// where it hides nothing: on row 25, until the caller's first key.
#pragma once

#include "console/device.h"

// The hint as row 25 shows it: plain ASCII, without the notes' square, as
// it is for a caller whose terminal may take either character set.
constexpr const char* kCharacterSetHint =
    "Frame lines look wrong? Ctrl-U draws the screen in the other character set";

// The frame with the hint on row 25, where row 25 is blank (no other note
// stands there) and the window has a 25th row; as it is otherwise. A
// 24-row window shows row 25's notes over row 24, which the hint must not
// hide.
ScreenFrame withCharacterSetHint(const ScreenFrame& frame, int windowRows);
