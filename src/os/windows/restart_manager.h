// The Restart Manager's calls, which name the programs that have a file
// open, as the file-system table has them: loaded from rstrtmgr.dll at
// their first use, so that a start that never asks does not load it;
// tests put their own in.
#pragma once

#include <windows.h>
// After windows.h:
#include <restartmanager.h>

struct RestartManagerCalls {
    DWORD(WINAPI* startSession)(DWORD*, DWORD, WCHAR*) = nullptr;
    DWORD(WINAPI* registerResources)
    (DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*) = nullptr;
    DWORD(WINAPI* getList)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, LPDWORD) = nullptr;
    DWORD(WINAPI* endSession)(DWORD) = nullptr;
};

// The system's, loaded once; null where they cannot be.
const RestartManagerCalls* systemRestartManager();
