// Libraries loaded when a command asks for them (gettext's, hunspell's), so
// that the editor's start-up does not pay for them.
#pragma once

#include <dlfcn.h>
#include <string>

// The library, or null with the loader's reason in why.
inline void* openSharedLibrary(const char* name, std::string& why) {
    void* lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        const char* reason = ::dlerror();
        why = reason != nullptr ? reason : name;
    }
    return lib;
}

// f takes the library's function of that name; false where it has none.
template <class F> bool bindSymbol(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(::dlsym(lib, name));
    return f != nullptr;
}
