// The mistakes an edit brings in: the findings of the file checks that the
// texts have now and the file did not have when it was loaded, told in the
// words the checks use.
#pragma once

#include "langfile/checks.h"

#include <string>
#include <vector>

// Those of now that were not at load. entry: only those of that entry or
// the one it pairs with; 0 for all.
std::vector<Finding> newFindings(const std::vector<Finding>& atLoad,
                                 const std::vector<Finding>& now, int entry);

// "■ entry 2: hot key W is not ..." and, with more, how many: the line for
// the message row. Empty for none.
std::string findingsLine(const std::vector<Finding>& findings);
