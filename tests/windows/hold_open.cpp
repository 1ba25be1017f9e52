// Holds a file as another program would, for the tests of TEKO.EXE under
// wine, until the test ends it (or two minutes pass, so none is left behind).
//   teko_hold_open FILE         open as a terminal program holds its log:
//                               readable by others, but neither writable nor
//                               renamable (no FILE_SHARE_DELETE)
//   teko_hold_open /lock FILE   open for all to share, and locked over the
//                               greatest range LockFileEx takes
//   teko_hold_open /lock-head FILE   the same, locked over its first bytes only
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

int main()
{
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr || count < 2 || count > 3)
        return 2;
    bool lock = count == 3;
    bool head = lock && std::wcscmp(arguments[1], L"/lock-head") == 0;
    if (lock && !head && std::wcscmp(arguments[1], L"/lock") != 0)
        return 2;
    const wchar_t* name = arguments[count - 1];
    DWORD sharing = lock ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
    HANDLE file =
        ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    OVERLAPPED whole = {};
    DWORD low = head ? 4 : MAXDWORD;
    DWORD high = head ? 0 : MAXDWORD;
    if (lock && !::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, low, high, &whole))
        return 1;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    ::Sleep(120000);
    ::CloseHandle(file);
    return 0;
}
