/*
 * Converts text between two character sets by way of UTF-16. iconv_open looks both names up and
 * allocates a pair of code pages as the handle, iconv widens the input from the first page and
 * narrows it to the second, and iconv_close frees the pair. A call converts the whole input or
 * none of it: the caller's pointers and counts move only once everything has fitted.
 */
#include <iconv.h>

#include "base/text.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <windows.h>

namespace {

// Both pages are nonzero: iconv_open makes no pair with a name it does not know.
struct Conversion {
    UINT from, to;
};

// The code page of a character set's name, as PO headers and hunspell's
// dictionaries spell them; 0 for one not known here.
UINT codePageOf(std::string_view name) {
    const std::string n = asciiLower(name);
    struct Known {
        const char* name;
        UINT page;
    };
    static constexpr Known kKnown[] = {
        {"utf-8", CP_UTF8},    {"utf8", CP_UTF8},      {"us-ascii", 20127},  {"ascii", 20127},
        {"iso-8859-1", 28591}, {"iso8859-1", 28591},   {"latin1", 28591},    {"iso-8859-2", 28592},
        {"iso8859-2", 28592},  {"iso-8859-5", 28595},  {"iso8859-5", 28595}, {"iso-8859-7", 28597},
        {"iso8859-7", 28597},  {"iso-8859-9", 28599},  {"iso8859-9", 28599}, {"iso-8859-15", 28605},
        {"iso8859-15", 28605}, {"windows-1250", 1250}, {"cp1250", 1250},     {"windows-1251", 1251},
        {"cp1251", 1251},      {"windows-1252", 1252}, {"cp1252", 1252},     {"koi8-r", 20866},
        {"koi8-u", 21866},     {"ibm437", 437},        {"cp437", 437},       {"cp850", 850},
        {"ibm850", 850},       {"cp852", 852},
    };
    for (const Known& k : kKnown)
        if (n == k.name) return k.page;
    // To Win32 page 0 is CP_ACP, the system's own ANSI page, so iconv_open must catch it before it
    // reaches a conversion.
    return 0;
}

} // namespace

iconv_t iconv_open(const char* to, const char* from) {
    const UINT t = codePageOf(to), f = codePageOf(from);
    if (t == 0 || f == 0) {
        errno = EINVAL;
        return reinterpret_cast<iconv_t>(-1);
    }
    // The arguments come target first, the pair holds the source first. The caller owns it until
    // iconv_close.
    return new Conversion{f, t};
}

std::size_t iconv(iconv_t cd, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft) {
    if (in == nullptr || *in == nullptr || inLeft == nullptr) return 0; // a reset: no state here
    const Conversion& c = *static_cast<Conversion*>(cd);
    const int length = static_cast<int>(*inLeft);
    const DWORD strict = c.from == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int wide = MultiByteToWideChar(c.from, strict, *in, length, nullptr, 0);
    // An empty input also measures 0 but is no error: it goes on, writes nothing and returns 0.
    if (length > 0 && wide == 0) {
        errno = EILSEQ;
        return static_cast<std::size_t>(-1);
    }
    std::wstring w(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(c.from, strict, *in, length, w.data(), wide);
    BOOL lossy = FALSE;
    // Win32 also fails the call if it gets a used-default pointer for UTF-8, so there it must be
    // null.
    const bool canTell = c.to != CP_UTF8; // UTF-8 has a place for everything
    const int n = WideCharToMultiByte(c.to, 0, w.data(), wide, nullptr, 0, nullptr,
                                      canTell ? &lossy : nullptr);
    if (lossy) {
        errno = EILSEQ; // a character the target has no place for
        return static_cast<std::size_t>(-1);
    }
    // Nothing is consumed yet, so the caller can try again with more room: a Latin-1 letter above
    // ASCII needs two bytes in UTF-8 and fails here with *outLeft at 1.
    if (static_cast<std::size_t>(n) > *outLeft) {
        errno = E2BIG;
        return static_cast<std::size_t>(-1);
    }
    WideCharToMultiByte(c.to, 0, w.data(), wide, *out, n, nullptr, nullptr);
    *in += *inLeft;
    *inLeft = 0;
    *out += n;
    *outLeft -= static_cast<std::size_t>(n);
    return 0;
}

int iconv_close(iconv_t cd) {
    delete static_cast<Conversion*>(cd);
    return 0;
}
