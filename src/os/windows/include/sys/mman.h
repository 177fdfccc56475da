// Windows has no anonymous files of this kind: the table's memfdCreate
// fails, and the PO code hands its text through a temporary file.
#pragma once

constexpr unsigned MFD_CLOEXEC = 1;
