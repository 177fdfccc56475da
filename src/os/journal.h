// Writing over a file's first bytes so that a crash or a torn write at any
// call leaves them wholly old or wholly new, as SQLite's rollback journal
// does: the bytes about to be overwritten go first to a journal beside the
// file and reach the disk, and whoever finds the journal later puts them
// back. Emptying the journal is the moment the new contents count.
//
// A journal is never trusted for being there: it names the file it was
// written for and holds both the old and the new contents, and it is
// applied only to that file while the file is made of those bytes (the old
// or the new one at every position), never over what a later save, a
// restore or another program put there.
#pragma once

#include "os/file_place.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// ".quilmor-journal-<inode>": one name per file, whatever name or hard
// link in the directory reached it, beside the file itself (where a
// symbolic link leads). The device is no part of it: each client of a
// network share numbers it its own way, and a journal left by one client
// is to be found by another; the inode is the server's.
std::string journalNameFor(const FileIdentity& file);

// What a journal beside a file says of it, looked at without changing
// anything.
enum class JournalState {
    None,    // none, or one that undoes nothing (torn while it was written,
             // emptied by its commit, or the file never touched)
    Due,     // a write in place was cut short: a rollback puts old back
    Stale,   // ours, but the file changed since (a restore, another program)
    Foreign, // something not ours holds the name: never taken
};

struct JournalLook {
    JournalState state = JournalState::None;
    bool present = false;           // something stands at the name
    std::vector<std::uint8_t> old;  // Due: the file's first bytes after a rollback
    unsigned long long oldSize = 0; // Due: and its length
};

// The journal of the file open at fd (read from its start; st its
// status) in the directory dirFd.
JournalLook lookAtJournal(int dirFd, int fd, const FileStat& st);

// What a rollback came to.
enum class RollbackOutcome {
    Nothing,     // no journal to apply (one that undid nothing is removed)
    RolledBack,  // the old contents are back, the journal gone
    FileChanged, // the file changed since the crash: left as it is, the journal removed
    Foreign,     // the journal's name holds something not ours: left alone
    Failed,      // a due rollback could not be done: why says why
};

struct Rollback {
    RollbackOutcome outcome = RollbackOutcome::Nothing;
    std::string why; // Failed: why; FileChanged, Foreign: what to tell
};

// Puts back what a write in place to the file at place did not finish, and
// removes the journal; to be called under the save's lock.
Rollback rollBackJournal(const FilePlace& place);

// data over the file at place, which must still be the file expected,
// journaled; the file is then cut to data's length. Where the journal's
// name is held by something not ours, the write goes without a journal and
// note says so.
WriteOutcome writeInPlaceJournaled(const FilePlace& place, const FileIdentity& expected,
                                   std::span<const std::uint8_t> data, std::string& why,
                                   std::string* note = nullptr);
