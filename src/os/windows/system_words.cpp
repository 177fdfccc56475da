/*
 * Two constant texts in their Windows wording, for use in messages.
 */
#include "os/system_words.h"

const char* const kStoppedFromOutside = "the console window closed, a logoff or a shutdown";
const char* const kUserKeptEditsPlace = "%LOCALAPPDATA%\\quilmor";
