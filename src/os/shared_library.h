// Libraries loaded when a command asks for them (gettext's, hunspell's), so
// that the editor's start-up does not pay for them.
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// The name a library has on this system: its POSIX shared object, or the
// DLL its Windows builds are named.
#ifdef _WIN32
#define QUILMOR_LIBRARY(posix, windows) windows
#else
#define QUILMOR_LIBRARY(posix, windows) posix
#endif

// The library, or null with the loader's reason in why.
inline void* openSharedLibrary(const char* name, std::string& why) {
#ifdef _WIN32
    // Only beside the program and in the system's own directories: never
    // the current directory or PATH, where anyone may put a DLL of the name.
    void* lib = reinterpret_cast<void*>(::LoadLibraryExA(
        name, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (lib == nullptr)
        why = std::string(name) + ": not found beside the program or in the system's directories";
#else
    void* lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        const char* reason = ::dlerror();
        why = reason != nullptr ? reason : name;
    }
#endif
    return lib;
}

// f takes the library's function of that name; false where it has none.
template <class F> bool bindSymbol(void* lib, const char* name, F& f) {
#ifdef _WIN32
    f = reinterpret_cast<F>(
        reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(lib), name)));
#else
    f = reinterpret_cast<F>(::dlsym(lib, name));
#endif
    return f != nullptr;
}
