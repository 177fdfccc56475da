// How a save of a language file is said, by the editor and by the
// commands alike: the wait for another saver's lock, why nothing was
// written, what a save says beside its success. A file's text in them is
// in code page 437, as the file holds it; the rest is as the system says.
#pragma once

#include "langfile/language_document.h"

#include <string>
#include <vector>

// "PALVEK5.LNG: process 4242 (user bbs2) holds the lock; waiting ...", or
// "another process is saving it" where the holder is not known.
std::string waitingLine(const std::string& name, const std::string& holder);

// Why a save wrote nothing, after "not saved: ".
std::string whyNotSaved(const SaveResult& r);

// What a save that succeeded has to say, in order.
std::vector<std::string> saveWarnings(const SaveResult& r);

// "entry 1: replaced "[S]chreiben" saved meanwhile".
std::string overwrittenLine(const OverwrittenEntry& o);
