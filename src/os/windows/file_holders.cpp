// Windows names the programs that have a file open through its Restart
// Manager; a byte-range lock's holder is not shown, so the save's wait
// names those that have the file open.
#include "os/file_holders.h"

#include "os/file_system.h"
#include "os/shared_library.h"
#include "os/windows/descriptor_paths.h"
#include "os/windows/restart_manager.h"
#include "os/windows/wide_text.h"

#include <optional>
#include <vector>

namespace {

// From the system's own directory only, never from beside the program or
// the current one.
std::optional<RestartManagerCalls> loaded() {
    void* const dll = reinterpret_cast<void*>(
        LoadLibraryExW(L"rstrtmgr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (dll == nullptr) return std::nullopt;
    RestartManagerCalls calls;
    if (!bindSymbol(dll, "RmStartSession", calls.startSession) ||
        !bindSymbol(dll, "RmRegisterResources", calls.registerResources) ||
        !bindSymbol(dll, "RmGetList", calls.getList) ||
        !bindSymbol(dll, "RmEndSession", calls.endSession))
        return std::nullopt;
    return calls;
}

} // namespace

const RestartManagerCalls* systemRestartManager() {
    static const std::optional<RestartManagerCalls> calls = loaded();
    return calls ? &*calls : nullptr;
}

namespace {

// "Notepad (process 4242)" for each program but this one that has the file
// at path open, joined by ", ".
std::string programsWith(const std::wstring& path) {
    const RestartManagerCalls* const calls = fileSystem.restartManager();
    if (calls == nullptr) return {};
    const RestartManagerCalls& restartManager = *calls;
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (restartManager.startSession(&session, 0, key) != ERROR_SUCCESS) return {};
    std::vector<RM_PROCESS_INFO> found;
    LPCWSTR files[1] = {path.c_str()};
    if (restartManager.registerResources(session, 1, files, 0, nullptr, 0, nullptr) ==
        ERROR_SUCCESS) {
        // The list may grow between the two questions: asked again then.
        for (int tries = 0; tries < 3; ++tries) {
            UINT needed = 0, count = static_cast<UINT>(found.size());
            DWORD reasons = 0;
            const DWORD r = restartManager.getList(
                session, &needed, &count, found.empty() ? nullptr : found.data(), &reasons);
            if (r == ERROR_SUCCESS) {
                found.resize(count);
                break;
            }
            found.clear();
            if (r != ERROR_MORE_DATA) break;
            found.resize(needed);
        }
    }
    restartManager.endSession(session);
    std::string out;
    for (const RM_PROCESS_INFO& p : found) {
        if (p.Process.dwProcessId == GetCurrentProcessId()) continue;
        WCHAR name[CCH_RM_MAX_APP_NAME + 1];
        std::copy(std::begin(p.strAppName), std::end(p.strAppName), name);
        name[CCH_RM_MAX_APP_NAME] = L'\0';
        std::string app = utf8Of(name);
        if (!out.empty()) out += ", ";
        const std::string process = "process " + std::to_string(p.Process.dwProcessId);
        out += app.empty() ? process : app + " (" + process + ")";
    }
    return out;
}

} // namespace

std::string programsUsing(const FilePlace& place) {
    std::wstring path;
    if (!windowsPathOf(place.dirFd, place.name.c_str(), path)) return {};
    return programsWith(path);
}

std::string holderOf(const FilePlace& place, int) {
    return programsUsing(place);
}
