/*
 * Filters out the mistakes the file had at load and words the first of the rest for the message
 * row.
 */
#include "editor/new_findings.h"

#include <algorithm>

std::vector<Finding> newFindings(const std::vector<Finding>& atLoad,
                                 const std::vector<Finding>& now, int entry) {
    std::vector<Finding> out;
    for (const Finding& f : now) {
        // The related entry counts too: an edit can cause a mistake that is reported under its
        // partner.
        if (entry != 0 && f.entry != entry && f.related != entry) continue;
        const bool old = std::any_of(atLoad.begin(), atLoad.end(),
                                     [&](const Finding& l) { return sameMistake(l, f); });
        if (!old) out.push_back(f);
    }
    return out;
}

std::string findingsLine(const std::vector<Finding>& findings) {
    if (findings.empty()) return {};
    const Finding& f = findings.front();
    std::string line = "\xFE ";
    if (f.entry > 0) line += "entry " + std::to_string(f.entry) + ": ";
    line += f.message;
    // Three findings give "(and 2 more)".
    if (findings.size() > 1) line += " (and " + std::to_string(findings.size() - 1) + " more)";
    return line;
}
