// Reads back the version resource of an EXE as Explorer does
// (GetFileVersionInfoW), for scripts/test-windows: one "name=value" line
// for each string TEKO.EXE carries, and "fixed=" for the numeric version.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

void print_utf8(const wchar_t* text)
{
    // The array starts zeroed and the call is told of one byte less, so the last byte stays zero
    // and fputs finds an end even when the text doesn't fit.
    char bytes[1024] = {};
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes - 1, nullptr, nullptr);
    std::fputs(bytes, stdout);
}

}  // namespace

int main()
{
    int count = 0;
    // The wide command line keeps file names that the narrow arguments of main could lose to the
    // code page.
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr || count != 2)
        return 2;
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(arguments[1], &ignored);
    if (size == 0) {
        std::printf("no version resource (error %lu)\n", ::GetLastError());
        return 1;
    }
    std::vector<char> data(size);
    if (!::GetFileVersionInfoW(arguments[1], 0, size, data.data()))
        return 1;
    // VerQueryValueW copies nothing: fixed, and value below, point into data, which must outlive
    // them.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length))
        return 1;
    // Each DWORD packs two parts, high word first: 0x00010002 and 0x00030004 print as 1.2.3.4.
    std::printf("fixed=%u.%u.%u.%u\n", unsigned{HIWORD(fixed->dwFileVersionMS)}, unsigned{LOWORD(fixed->dwFileVersionMS)},
                unsigned{HIWORD(fixed->dwFileVersionLS)}, unsigned{LOWORD(fixed->dwFileVersionLS)});
    for (const wchar_t* name :
         {L"FileVersion", L"ProductVersion", L"FileDescription", L"ProductName", L"LegalCopyright"}) {
        wchar_t path[128];
        std::swprintf(path, 128, L"\\StringFileInfo\\041104B0\\%ls", name);
        wchar_t* value = nullptr;
        print_utf8(name);
        std::fputs("=", stdout);
        // A string missing from this language block still gets its line, as "name=" with nothing
        // after it, and the exit code stays 0.
        if (::VerQueryValueW(data.data(), path, reinterpret_cast<void**>(&value), &length) && length > 0)
            print_utf8(value);
        std::fputs("\n", stdout);
    }
    return 0;
}
