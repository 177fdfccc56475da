#include "os/system_words.h"

const char* const kStoppedFromOutside = "SIGHUP or SIGTERM";
const char* const kUserKeptEditsPlace = "~/.local/state/quilmor";
