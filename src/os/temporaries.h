// Our temporary files beside a file: ".NAME.quilmor-XXXXXX", made for a
// replace and swept once a save that died left them a minute old.
#pragma once

#include "os/file_place.h"

#include <string>

// A fresh name for a temporary of the file named name.
std::string temporaryName(const std::string& name);

// Whether candidate is one of ours for the file named name.
bool isTemporaryOf(const std::string& candidate, const std::string& name);

// Removes what a save that died left beside the file at place: only our own
// names, only regular files of this user with no other link, and only once
// they are old enough that no save still running can own them.
void removeStaleTemporaries(const FilePlace& place);
