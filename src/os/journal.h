// Writing over a file's first bytes so that a crash or a torn write at any
// call leaves them wholly old or wholly new, as SQLite's rollback journal
// does: the bytes about to be overwritten go first to a journal beside the
// file and reach the disk, and whoever finds the journal later puts them
// back. Emptying the journal is the moment the new contents count.
#pragma once

#include "os/file_place.h"

#include <cstdint>
#include <span>
#include <string>

// ".NAME.quilmor-journal", beside the file.
std::string journalNameOf(const std::string& name);

// Whether a journal stands beside the file at place.
bool hasJournal(const FilePlace& place);

// Puts back what a write in place that did not finish had overwritten, and
// removes the journal. A journal that is torn (the write in place never
// began), empty, or of a file no longer under the name is only removed; one
// that neither this user nor the file's owner wrote is left alone. False,
// with why, where a journal stands that could not be undone.
bool rollBackJournal(const FilePlace& place, std::string& why);

// data over the file at place, which must still be the file expected,
// journaled; the file is then cut to data's length.
WriteOutcome writeInPlaceJournaled(const FilePlace& place, const FileIdentity& expected,
                                   std::span<const std::uint8_t> data, std::string& why);
