// Standard output and standard error as the program writes them: lines end
// in LF on both, on every system, and PO text and --text lines go out byte
// for byte (Windows' C library would make each LF a CR LF).
#pragma once

void writeStandardStreamsAsTheyAre();
