// Who holds a file, where the system shows it: the process that holds a
// save's lock, and the programs that keep a file open without sharing it,
// for the lines that say whose save is waited for and why a file cannot be
// read.
#pragma once

#include "os/file_place.h"

#include <string>

// The process that holds the save lock on the file open at fd (at place):
// "process 4242 (user bbs2)" on Linux, "Notepad (process 4242)" on
// Windows; empty where it cannot be told.
std::string holderOf(const FilePlace& place, int fd);

// The programs other than this one that have the file at place open, as
// Windows' Restart Manager names them ("Notepad (process 4242)", several
// joined by ", "); empty where none is known.
std::string programsUsing(const FilePlace& place);

// Why the file at place could not be opened, written or replaced (error):
// the system's reason, and for a file another program holds however it
// shares it (a sharing violation of any kind), that program where it is
// known ("used by another program: Notepad (process 4242)"): one wording
// for every command, row 25 and standard error.
std::string whyNotOpenedAt(const FilePlace& place, int error);

// "NAME: REASON", as every message names a file and what is wrong with it.
std::string fileAndReason(const std::string& name, const std::string& reason);
