// Holds a file open as a terminal program holds its log, for the tests of
// TEKO.EXE under wine: readable by others, but neither writable nor
// renamable (no FILE_SHARE_DELETE), until the test ends it (or two minutes
// pass, so none is left behind).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

int main()
{
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr || count != 2)
        return 2;
    HANDLE file = ::CreateFileW(arguments[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    ::Sleep(120000);
    ::CloseHandle(file);
    return 0;
}
