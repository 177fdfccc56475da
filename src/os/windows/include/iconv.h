// What the PO and spelling code asks of iconv, for Windows, whose C library
// has none: conversions between the character sets PO files and
// dictionaries name, through Win32's code pages. A conversion takes whole
// texts, as this program's callers give them.
#pragma once

#include <cstddef>

using iconv_t = void*;

iconv_t iconv_open(const char* to, const char* from);
std::size_t iconv(iconv_t cd, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft);
int iconv_close(iconv_t cd);
