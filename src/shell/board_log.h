// The board's log: where a door's standard error goes, many nodes writing
// into one. Each line names when, on which node and in whose call it was
// written, so that a sysop can tell the calls apart.
#pragma once

#include <ctime>
#include <string>

struct BoardLog {
    bool on = false;    // standard error is the board's log, not the caller's screen
    std::string node;   // as the drop file gives it; empty: not known
    std::string caller; // the caller's alias (else real name); empty: not known
};

// "2027-01-04T23:41:07+01:00 node 3 "Jo Caller" quilmor: message": the
// local time, then the node and the caller where known, escaped, as the
// message's control bytes are.
std::string boardLogLine(const BoardLog& log, const std::string& message, std::time_t now);

// The message as a line of the log, now.
void writeBoardLog(const BoardLog& log, const std::string& message);

// A text of many lines (kept edits as a PO text) into the log as it is, so
// that it can be cut out and used, between two lines of the log that say
// where it begins and where it ends, and in whose call.
void writeBoardLogText(const BoardLog& log, const std::string& begins, const std::string& text,
                       const std::string& ends);
