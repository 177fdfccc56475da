/*
 * Builds the sentences about waiting for a lock, a refused save and a finished one from the fields
 * handed in, and prints nothing itself.
 */
#include "shell/save_words.h"

std::string waitingLine(const std::string& name, const std::string& holder) {
    return name + ": " +
           (holder.empty() ? std::string("another process is saving it")
                           : holder + " holds the lock") +
           "; waiting ...";
}

std::string whyNotSaved(const SaveResult& r) {
    switch (r.refusal) {
    // With no refusal set the words are in reason, so a failure of another sort has to fill it.
    case SaveRefusal::None: return r.reason;
    case SaveRefusal::LockHeld:
        return r.holder.empty() ? "another process is saving the file"
                                : r.holder + " holds the lock";
    case SaveRefusal::NoLock: return "no lock could be taken (" + r.lockWhy + ")";
    case SaveRefusal::SavedMeanwhile: return "saved meanwhile by another";
    case SaveRefusal::KeptChanging: return "the file kept changing while it was saved";
    }
    return r.reason;
}

std::vector<std::string> saveWarnings(const SaveResult& r) {
    std::vector<std::string> said;
    // This goes in first, ahead of the warnings the save gathered.
    if (r.underLockFileOnly)
        said.push_back("the file's own lock could not be taken (" + r.lockWhy +
                       "); saved under the lock file");
    said.insert(said.end(), r.warnings.begin(), r.warnings.end());
    return said;
}

std::string overwrittenLine(const OverwrittenEntry& o) {
    std::string line = "entry " + std::to_string(o.entry) + ": replaced \"";
    // The lost text is appended byte for byte; converting it for a terminal is left to the caller.
    line += o.lost.view();
    return line + "\" saved meanwhile";
}
