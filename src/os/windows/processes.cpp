#include "os/processes.h"

#include "os/windows/wide_text.h"

#include <windows.h>

std::string thisHostName() {
    wchar_t name[256];
    DWORD size = sizeof name / sizeof name[0] - 1;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size) || size == 0) return "unknown";
    name[size] = L'\0';
    return utf8Of(name);
}

unsigned long thisProcessId() {
    return GetCurrentProcessId();
}

bool processRuns(unsigned long pid) {
    const HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // One we may not look at runs; one the system does not know has gone.
    if (p == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool runs = GetExitCodeProcess(p, &code) && code == STILL_ACTIVE;
    CloseHandle(p);
    return runs;
}
