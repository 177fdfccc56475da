// Another program holding a file as Notepad or an editor may: opened
// without sharing, so that no other program can open it, or with "read"
// read and shared for reading only (as the mail program holds its
// language file), until standard input ends. A marker file says when it
// holds it.
//   hold_file FILE MARKER [read]
#include <cstdio>
#include <string_view>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 && argc != 4) return 2;
    const bool reads = argc == 4 && std::wstring_view(argv[3]) == L"read";
    const HANDLE held = CreateFileW(argv[1], reads ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                                    reads ? FILE_SHARE_READ : 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 1;
    const HANDLE marker = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(marker);
    char buf[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &got, nullptr) && got > 0) {
    }
    CloseHandle(held);
    return 0;
}
