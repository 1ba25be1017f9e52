// The platform layer on Windows. Names travel through the program as UTF-8
// and meet the system only here, as wide strings, so no name is ever read in
// a code page: a Shift_JIS character whose second byte is 0x5C ('\') cannot
// be mistaken for a separator, and names with no Shift_JIS form work too.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>

#include <algorithm>
#include <bit>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace teko::platform {

namespace {

constexpr unsigned code_page_shift_jis = 932;

std::wstring widen(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    int size = static_cast<int>(utf8.size());
    int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string narrow(const wchar_t* wide, std::size_t size, unsigned code_page)
{
    if (size == 0)
        return {};
    // Best-fit mappings would show a different name ("e" for "é"); a name the
    // code page lacks shows its missing characters as '?'.
    DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int length = ::WideCharToMultiByte(code_page, flags, wide, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(code_page, flags, wide, static_cast<int>(size), bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::string to_utf8(const wchar_t* wide)
{
    return narrow(wide, std::wcslen(wide), CP_UTF8);
}

// The wide form of a name for the file functions. Past MAX_PATH the classic
// functions refuse names, so long ones go as the "\\?\" form of their full
// path, which has no such limit.
std::wstring system_path(const std::string& path)
{
    std::wstring wide = widen(path);
    if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0)
        return wide;
    DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return wide;
    std::wstring full(length, L'\0');
    length = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    full.resize(length);
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Where a Windows error has no error number of its own, it travels as this
// plus its code, so that the reason said is still the system's own.
constexpr int system_error_base = 0x40000000;

// errno for the last failed system call, so the rest of the program sees one
// kind of error number on every platform.
int error_from_system(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_SHARING_VIOLATION:
        return EBUSY;
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    default:
        return error > 0 && error < 0x10000 ? system_error_base + static_cast<int>(error) : EIO;
    }
}

// The Windows error an error number of error_from_system stands for, and
// those the C library sets; 0 where there is none.
DWORD system_error_for(int error)
{
    if (error > system_error_base)
        return static_cast<DWORD>(error - system_error_base);
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EBUSY:
        return ERROR_SHARING_VIOLATION;
    case EACCES:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EMFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTDIR:
        return ERROR_DIRECTORY;
    case EISDIR:
        // What the system itself says of a folder opened as a file.
        return ERROR_ACCESS_DENIED;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case EIO:
        return ERROR_GEN_FAILURE;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return 0;
    }
}

int fail_closing(HANDLE handle, int error)
{
    ::CloseHandle(handle);
    errno = error;
    return -1;
}

// A descriptor of the C library over `handle`, in binary mode so that no
// byte is ever changed on the way; the descriptor owns the handle from now.
int descriptor_for(HANDLE handle, int flags)
{
    int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0)
        return fail_closing(handle, EMFILE);
    return fd;
}

// 0 when `handle` is an ordinary file on a disk: not a directory, a device
// or a pipe.
int check_regular(HANDLE handle)
{
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        return EINVAL;
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle, &information))
        return error_from_system(::GetLastError());
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return EISDIR;
    return 0;
}

HANDLE handle_of(int fd)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// Windows counts 100-nanosecond ticks from 1601; they are kept as seconds
// and nanoseconds from then, as every other time.
FileTime time_of_ticks(std::uint64_t ticks)
{
    return {static_cast<std::int64_t>(ticks / 10000000), static_cast<std::uint32_t>(ticks % 10000000 * 100)};
}

FileTime time_value(const FILETIME& time)
{
    return time_of_ticks(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
}

FILETIME file_time(const FileTime& value)
{
    std::uint64_t ticks = static_cast<std::uint64_t>(value.seconds) * 10000000 + value.nanoseconds / 100;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

bool identity_of(HANDLE handle, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle, &information))
        return false;
    identity.device = information.dwVolumeSerialNumber;
    identity.file = static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
    identity.size = static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    identity.modified = time_value(information.ftLastWriteTime);
    identity.accessed = time_value(information.ftLastAccessTime);
    // The change time (attributes, security) is only in the basic information.
    FILE_BASIC_INFO basic;
    identity.changed = ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
                           ? time_of_ticks(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart))
                           : FileTime{};
    return true;
}

// Stands in for a standard stream the program was started without, so that
// writes to it go nowhere instead of failing the run; true when it had to.
bool give_null_device(FILE* stream, const char* mode)
{
    int fd = ::_fileno(stream);
    if (fd >= 0 && ::_get_osfhandle(fd) >= 0)
        return false;
    std::freopen("NUL", mode, stream);
    return true;
}

bool output_closed = false;

// Where the file name of `path` begins: after its directory part, or after
// the drive of a name like C:*.LOG.
std::size_t name_start(std::wstring_view path)
{
    std::size_t separator = path.find_last_of(L"\\/:");
    return separator == std::wstring_view::npos ? 0 : separator + 1;
}

std::wstring upper_case(std::wstring_view text)
{
    std::wstring upper(text);
    if (!upper.empty())
        ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    return upper;
}

// Whether the long name `name` matches `pattern`, ignoring case as the file
// system does. A final ".*" also matches a name that ends there, so *.* takes
// every file, as cmd.exe's own commands do.
bool long_name_matches(std::wstring_view name, std::wstring_view pattern)
{
    return wildcard_matches(upper_case(name), upper_case(pattern));
}

// Appends to `arguments` the files that `argument` names with a wildcard in
// its file name, in ordinal order, each with the directory part as typed; or
// `argument` itself when it matches none.
void expand_wildcards(const wchar_t* argument, std::vector<std::string>& arguments)
{
    std::wstring_view given = argument;
    std::wstring_view directory = given.substr(0, name_start(given));
    std::wstring_view pattern = given.substr(directory.size());
    // The system may also match a name's 8.3 short form (*.LOG would take
    // X.LOGBAK through XLOGBA~1.LOG), so every name it finds is matched again
    // against the long name alone.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileExW(system_path(to_utf8(argument)).c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && long_name_matches(found.cFileName, pattern))
                names.emplace_back(found.cFileName);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    if (names.empty()) {
        arguments.push_back(to_utf8(argument));
        return;
    }
    // Code unit by code unit: the order the same on every system and locale.
    std::sort(names.begin(), names.end());
    for (const std::wstring& name : names)
        arguments.push_back(to_utf8((std::wstring(directory) + name).c_str()));
}

// Finishes an open for reading: the descriptor of an ordinary file, or -1
// with errno set.
int finish_open(HANDLE handle, const std::wstring& wide)
{
    if (handle == INVALID_HANDLE_VALUE) {
        // A directory cannot be opened as a file at all; say so plainly.
        DWORD error = ::GetLastError();
        DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            errno = EISDIR;
        else
            errno = error_from_system(error);
        return -1;
    }
    if (int error = check_regular(handle))
        return fail_closing(handle, error);
    return descriptor_for(handle, _O_RDONLY);
}

// The full name of the file `path` leads to, every link resolved; "" when
// it leads nowhere.
std::string final_path(const std::string& path)
{
    HANDLE file = ::CreateFileW(system_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    wchar_t buffer[MAX_PATH];
    std::wstring name;
    DWORD length = ::GetFinalPathNameByHandleW(file, buffer, MAX_PATH, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= MAX_PATH) {
        name.resize(length);
        length = ::GetFinalPathNameByHandleW(file, name.data(), length, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        name.resize(length);
    } else {
        name.assign(buffer, length);
    }
    ::CloseHandle(file);
    if (length == 0)
        return {};
    // The system answers in the "\\?\" form; users know the plain one.
    if (name.rfind(L"\\\\?\\UNC\\", 0) == 0)
        name = L"\\\\" + name.substr(8);
    else if (name.rfind(L"\\\\?\\", 0) == 0)
        name = name.substr(4);
    return to_utf8(name.c_str());
}

// True when the console was made for TEKO alone (console_is_its_own_for).
bool console_is_its_own()
{
    DWORD processes[2];
    DWORD count = ::GetConsoleProcessList(processes, 2);
    bool on_console = true;
    DWORD mode = 0;
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
        on_console = on_console && ::GetConsoleMode(::GetStdHandle(which), &mode);
    HWND window = ::GetConsoleWindow();
    return console_is_its_own_for(count, on_console, window != nullptr, window != nullptr && ::IsWindowVisible(window));
}

// Says so on standard error and waits for a key, so that the report and any
// error can be read before the window closes.
void wait_for_a_key()
{
    static constexpr wchar_t text[] = L"\r\n何かキーを押すと閉じます。";
    DWORD written = 0;
    ::WriteConsoleW(::GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::wcslen(text)), &written, nullptr);
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    INPUT_RECORD record;
    DWORD count = 0;
    while (::ReadConsoleInputW(input, &record, 1, &count) && count == 1)
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
            break;
}

// The start of a UTF-8 character that the end of the last write to each
// standard console stream cut, taken up by the next write to it.
std::string console_pending[3];

// Writes UTF-8 text to a console as Unicode, which shows it whatever the
// console's code page; a character cut between two writes waits for the rest.
// 0, or the error.
int write_console(HANDLE console, int fd, const char* bytes, std::size_t size)
{
    std::string text = std::move(console_pending[fd]);
    console_pending[fd].clear();
    text.append(bytes, size);
    std::size_t whole = text.size();
    // Back over at most three bytes of a character whose end is still to come.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        unsigned char byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (needed > back)
            whole = text.size() - back;
        break;
    }
    console_pending[fd] = text.substr(whole);
    std::wstring wide = widen(std::string_view(text).substr(0, whole));
    const wchar_t* at = wide.data();
    std::size_t left = wide.size();
    while (left > 0) {
        DWORD chunk = left > 16384 ? 16384 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteConsoleW(console, at, chunk, &written, nullptr))
            return error_from_system(::GetLastError());
        if (written == 0)
            return EIO;
        at += written;
        left -= written;
    }
    return 0;
}

}  // namespace

std::vector<std::string> program_arguments(int, char**)
{
    // The C library's own list is in the ANSI code page, which loses every
    // character it lacks; the wide command line has them all. It is taken as
    // typed: options are read from it before any wildcard is expanded.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr)
        return arguments;
    for (int at = 0; at < count; ++at)
        arguments.push_back(to_utf8(wide[at]));
    ::LocalFree(wide);
    return arguments;
}

std::vector<std::string> expand_names(const std::vector<std::string>& names)
{
    // cmd.exe leaves wildcards to the program, and the program expands them
    // itself, as a shell would elsewhere; what they yield is always a name.
    std::vector<std::string> expanded;
    for (const std::string& name : names) {
        std::wstring argument = widen(name);
        if (argument.find_first_of(L"*?", name_start(argument)) != std::wstring::npos)
            expand_wildcards(argument.c_str(), expanded);
        else
            expanded.push_back(name);
    }
    return expanded;
}

std::string user_pattern_file()
{
    const wchar_t* application_data = ::_wgetenv(L"APPDATA");
    if (application_data == nullptr || application_data[0] == L'\0')
        return {};
    return to_utf8(application_data) + "\\teko\\TEKO.cfg";
}

Ownership ownership_of(int)
{
    // A user's application data lies in the user's own profile, which others
    // cannot write; Windows has no permission bits to check here.
    return Ownership::own;
}

void prepare_standard_streams()
{
    give_null_device(stdin, "rb");
    output_closed = give_null_device(stdout, "wb");
    give_null_device(stderr, "wb");
    // A console that closes when TEKO ends would take the report with it.
    if (console_is_its_own())
        std::atexit(wait_for_a_key);
}

bool output_was_closed()
{
    return output_closed;
}

bool file_name_matches(std::string_view name, std::string_view pattern)
{
    return long_name_matches(widen(name), widen(pattern));
}

std::string own_executable_path(const std::string&)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return narrow(buffer.data(), length, CP_UTF8);
        buffer.resize(buffer.size() * 2);
    }
}

std::string final_target(const std::string& path)
{
    // A symbolic link (a reparse point) is resolved to the file it finally
    // leads to, as on Linux, so that the backup and the work file lie beside
    // the log and the link keeps leading to it.
    DWORD attributes = ::GetFileAttributesW(system_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    return final_path(path);
}

bool is_path_separator(char c)
{
    return c == '\\' || c == '/';
}

bool same_name(std::string_view a, std::string_view b)
{
    std::wstring wide_a = widen(a);
    std::wstring wide_b = widen(b);
    return ::CompareStringOrdinal(wide_a.data(), static_cast<int>(wide_a.size()), wide_b.data(),
                                  static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

int open_regular_for_reading(const std::string& path)
{
    std::wstring wide = system_path(path);
    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return finish_open(handle, wide);
}

int open_input(const std::string& path)
{
    // Delete access from the start: a program that holds the log without
    // letting it be renamed is met here, before any filtering, and not at
    // the placing.
    std::wstring wide = system_path(path);
    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    int fd = finish_open(handle, wide);
    return fd >= 0 ? fd : -errno;
}

// Windows names every file of a run by its path: there is nothing to open.
int open_run_directory(const std::string&, WorkFile&)
{
    return 0;
}

int open_input_in(const WorkFile&, const std::string& path)
{
    return open_input(path);
}

bool entry_identity(const WorkFile&, const std::string& path, FileIdentity& identity)
{
    return path_identity(path.c_str(), identity);
}

int duplicate(int fd)
{
    int copy = ::_dup(fd);
    return copy >= 0 ? copy : -errno;
}

int lock_input(int fd)
{
    // One byte far beyond any end a log can have: other programs still read
    // the whole file, and only another TEKO asks for that byte.
    OVERLAPPED place = {};
    place.Offset = 0xFFFFFFFEu;
    place.OffsetHigh = 0x7FFFFFFFu;
    if (!::LockFileEx(handle_of(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
        DWORD error = ::GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
            return EWOULDBLOCK;
        // Where the file system cannot lock, the checks before placing still
        // keep a second run from replacing the first one's result.
        return 0;
    }
    // Another program's lock on a part of the log would fail the run only
    // after filtering, and may keep the backup's name from going again: a
    // shared lock over everything before TEKO's byte, given up at once,
    // finds it now.
    OVERLAPPED whole = {};
    if (!::LockFileEx(handle_of(fd), LOCKFILE_FAIL_IMMEDIATELY, 0, place.Offset, place.OffsetHigh, &whole)) {
        DWORD error = ::GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
            ::UnlockFileEx(handle_of(fd), 0, 1, 0, &place);
            return EWOULDBLOCK;
        }
        return 0;
    }
    ::UnlockFileEx(handle_of(fd), 0, place.Offset, place.OffsetHigh, &whole);
    return 0;
}

bool file_identity(int fd, FileIdentity& identity)
{
    return identity_of(handle_of(fd), identity);
}

bool path_identity(const char* path, FileIdentity& identity)
{
    // No access is asked for, so even a file locked by another program can
    // be identified; links are followed, as the system would to open it.
    HANDLE handle = ::CreateFileW(system_path(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    bool known = identity_of(handle, identity);
    ::CloseHandle(handle);
    return known;
}

long read_some(int fd, void* buffer, std::size_t size)
{
    unsigned count = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
    int got = ::_read(fd, buffer, count);
    return got >= 0 ? got : -errno;
}

long read_at(int fd, std::uint64_t offset, void* buffer, std::size_t size)
{
    // As a positioned read elsewhere: the reader's own position stays where
    // it was, so a look at the file's start can come before it reads.
    __int64 position = ::_telli64(fd);
    if (position < 0 || ::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0)
        return -errno;
    long got = read_some(fd, buffer, size);
    if (::_lseeki64(fd, position, SEEK_SET) < 0)
        return -errno;
    return got;
}

long write_some(int fd, const void* data, std::size_t size)
{
    if ((fd == 1 || fd == 2) && is_terminal(fd)) {
        int error = write_console(handle_of(fd), fd, static_cast<const char*>(data), size);
        return error == 0 ? static_cast<long>(size) : -error;
    }
    // WriteFile itself, so that a failure is said with the system's own
    // code: the C library's _write maps it to a few error numbers, and after
    // a short write on a full disk reports a code left from an earlier call.
    HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE)
        return -EBADF;
    DWORD count = size > INT_MAX ? INT_MAX : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(handle, data, count, &written, nullptr))
        return -error_from_system(::GetLastError());
    return static_cast<long>(written);
}

int close_file(int fd)
{
    return ::_close(fd) == 0 ? 0 : errno;
}

std::string match_name_ignoring_case(const std::string& path)
{
    // The system itself finds names without regard to case.
    return path;
}

std::string resolved_path(const std::string& path)
{
    std::string full = final_path(path);
    return full.empty() ? path : full;
}

// The work file. It lies beside the log under a fresh hidden name, created
// exclusively and held open without sharing until it is placed, so no other
// program can open, replace or remove it meanwhile; its handle has delete
// access, so it is placed and thrown away through the handle alone.

namespace {

constexpr wchar_t hidden_prefix[] = L".teko-";
// Eight characters of 32: 2^40 names, so a taken one is met by chance only.
constexpr int hidden_name_length = 8;
// A directory would have to be flooded with such names to fill this many.
constexpr int hidden_name_tries = 64;

// Flags of FILE_RENAME_INFO as FileRenameInfoEx takes them, which older
// headers lack.
constexpr DWORD rename_replace_if_exists = 0x1;
constexpr DWORD rename_posix_semantics = 0x2;
constexpr DWORD rename_ignore_readonly_attribute = 0x40;
constexpr auto file_rename_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// The work file to delete when Ctrl-C, Ctrl-Break or the closing of the
// console ends the process.
std::atomic<HANDLE> armed{INVALID_HANDLE_VALUE};

bool delete_on_close(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// The line said when the console's event ends the process; the handler
// runs on a thread of its own, where a lock may be taken.
std::mutex interrupt_line_lock;
std::string interrupt_line;
// Held by the call while a file is placed and counted.
std::mutex placing_lock;

void remove_armed()
{
    HANDLE handle = armed.exchange(INVALID_HANDLE_VALUE);
    if (handle != INVALID_HANDLE_VALUE)
        delete_on_close(handle);
}

BOOL WINAPI remove_on_interrupt(DWORD event)
{
    // A placing under way ends first, so that the line counts it.
    std::lock_guard<std::mutex> placing(placing_lock);
    remove_armed();
    {
        std::lock_guard<std::mutex> held(interrupt_line_lock);
        if (!interrupt_line.empty()) {
            std::string line = event == CTRL_C_EVENT       ? "Ctrl-C"
                               : event == CTRL_BREAK_EVENT ? "Ctrl-Break"
                               : event == CTRL_CLOSE_EVENT ? "CTRL_CLOSE_EVENT"
                               : event == CTRL_LOGOFF_EVENT ? "CTRL_LOGOFF_EVENT"
                                                            : "CTRL_SHUTDOWN_EVENT";
            line += interrupt_line;
            write_all(error_descriptor(), line.data(), line.size());
        }
    }
    // Not handled: the system ends the process as it would have, and the
    // handle's close deletes the file.
    return FALSE;
}

void catch_interrupts()
{
    static bool installed = false;
    if (!installed)
        installed = ::SetConsoleCtrlHandler(remove_on_interrupt, TRUE);
}

std::wstring random_hidden_name()
{
    static constexpr wchar_t characters[] = L"abcdefghijklmnopqrstuvwxyz234567";
    std::random_device random;
    std::wstring name = hidden_prefix;
    for (int at = 0; at < hidden_name_length; ++at)
        name += characters[random() % 32];
    return name;
}

// The directory part of `path`, with its separator, or "" for the current one.
std::wstring directory_of(const std::wstring& path)
{
    return path.substr(0, name_start(path));
}

// Only the owner may do anything with the file until it has the log's own
// security: "OW" is the owner's rights.
bool owner_only(SECURITY_ATTRIBUTES& attributes)
{
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = FALSE;
    return ::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1,
                                                                  &attributes.lpSecurityDescriptor, nullptr);
}

// Gives `to` the access control list of `from`; false where it cannot.
bool copy_security(HANDLE from, HANDLE to)
{
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION |
                                ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                                               : UNPROTECTED_DACL_SECURITY_INFORMATION);
    bool copied = ::SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
    ::LocalFree(descriptor);
    return copied;
}

// The attributes the placed file is to have: the input's, read-only
// included, but never hidden because the work file was.
bool set_attributes(HANDLE handle, DWORD attributes)
{
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
}

// Renames the file open as `handle` to `target`; `flags` as FileRenameInfoEx
// takes them, or, where `extended` is false, only whether to replace.
bool rename_handle(HANDLE handle, const std::wstring& target, bool extended, DWORD flags)
{
    std::wstring full = system_path(to_utf8(target.c_str()));
    DWORD length = ::GetFullPathNameW(full.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return false;
    std::wstring absolute(length, L'\0');
    length = ::GetFullPathNameW(full.c_str(), length, absolute.data(), nullptr);
    absolute.resize(length);
    std::size_t size = sizeof(FILE_RENAME_INFO) + absolute.size() * sizeof(wchar_t);
    std::vector<char> storage(size, 0);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
    if (extended)
        std::memcpy(rename, &flags, sizeof flags);
    else
        rename->ReplaceIfExists = (flags & rename_replace_if_exists) != 0;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(absolute.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, absolute.data(), absolute.size() * sizeof(wchar_t));
    return ::SetFileInformationByHandle(handle, extended ? file_rename_info_ex : FileRenameInfo, rename,
                                        static_cast<DWORD>(size));
}

bool path_reaches(const std::wstring& path, const FileIdentity& file)
{
    FileIdentity named;
    return path_identity(to_utf8(path.c_str()).c_str(), named) && same_file(named, file);
}

// After the rename that gave the filtered text the log's name, where nothing
// can be exchanged back: the log, now under the backup name, must be as it
// was read (its change time moves with the new name), or the change is said.
PlaceResult checked_after_rename(const std::wstring& backup, const FileIdentity& input)
{
    FileIdentity now;
    if (path_identity(to_utf8(backup.c_str()).c_str(), now) && same_file(now, input) && now.size == input.size &&
        now.modified == input.modified)
        return {};
    return {PlaceStep::changed_when_placed, 0, {}};
}

void close_work(WorkFile& work)
{
    armed.store(INVALID_HANDLE_VALUE);
    if (work.fd >= 0)
        ::_close(work.fd);
    work.fd = -1;
    work.hidden_name.clear();
}

// Whether the last part of `path` is longer than the 255 UTF-16 units a
// name in a folder may have.
bool last_component_too_long(const std::wstring& path)
{
    std::size_t slash = path.find_last_of(L"\\/:");
    std::size_t begin = slash == std::wstring::npos ? 0 : slash + 1;
    return path.size() - begin > 255;
}

// Times a backup name of a series found taken is moved on, as on POSIX.
constexpr int series_tries = 1000;

// After `error` from making the backup: true when the name was taken by
// another file and the series gives the next one, now in `backup`.
bool next_in_series(std::wstring& backup, const BackupSeries& series, const FileIdentity& input, DWORD error,
                    int& tries)
{
    if ((error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) || series.next == nullptr ||
        ++tries > series_tries || path_reaches(backup, input))
        return false;
    backup = widen(series.next(series.first, to_utf8(backup.c_str()), series.highest));
    return true;
}

PlaceResult place(WorkFile& work, const std::wstring& target, std::wstring& backup, const FileIdentity& input,
                  DWORD attributes, const BackupSeries& series)
{
    HANDLE handle = handle_of(work.fd);
    FileIdentity now;
    if (!path_identity(to_utf8(target.c_str()).c_str(), now) || !same_file_unchanged(now, input))
        return {PlaceStep::input_changed, 0, {}};
    if (!set_attributes(handle, attributes))
        return {PlaceStep::placing_failed, error_from_system(::GetLastError()), {}};
    // The system says a name longer than a folder takes is not found.
    if (last_component_too_long(backup))
        return {PlaceStep::backup_failed, ENAMETOOLONG, {}};
    // The backup as a second name of the log where the volume has hard
    // links; the work file then takes the log's name in one step.
    std::wstring system_backup = system_path(to_utf8(backup.c_str()));
    std::wstring system_target = system_path(to_utf8(target.c_str()));
    bool made_backup = ::CreateHardLinkW(system_backup.c_str(), system_target.c_str(), nullptr);
    DWORD error = made_backup ? 0 : ::GetLastError();
    for (int tries = 0; next_in_series(backup, series, input, error, tries);) {
        system_backup = system_path(to_utf8(backup.c_str()));
        made_backup = ::CreateHardLinkW(system_backup.c_str(), system_target.c_str(), nullptr);
        error = made_backup ? 0 : ::GetLastError();
    }
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        if (!path_reaches(backup, input))
            return {PlaceStep::backup_taken, EEXIST, {}};
        error = 0;
    }
    if (error == 0) {
        if (!path_reaches(target, input)) {
            PlaceResult result{PlaceStep::input_changed, 0, {}};
            if (made_backup && !::DeleteFileW(system_backup.c_str()))
                result.backup_left = error_from_system(::GetLastError());
            return result;
        }
        if (rename_handle(handle, target, true,
                          rename_replace_if_exists | rename_posix_semantics | rename_ignore_readonly_attribute) ||
            rename_handle(handle, target, false, rename_replace_if_exists))
            return checked_after_rename(backup, input);
        // Before Windows 10 1809 a read-only name cannot be replaced: the
        // attribute, which the backup shares, is taken off for the step.
        DWORD failure = ::GetLastError();
        DWORD target_attributes = ::GetFileAttributesW(system_target.c_str());
        if (target_attributes != INVALID_FILE_ATTRIBUTES && (target_attributes & FILE_ATTRIBUTE_READONLY) &&
            ::SetFileAttributesW(system_target.c_str(), target_attributes & ~FILE_ATTRIBUTE_READONLY)) {
            bool renamed = rename_handle(handle, target, false, rename_replace_if_exists);
            failure = ::GetLastError();
            ::SetFileAttributesW(system_backup.c_str(), target_attributes);
            if (renamed)
                return checked_after_rename(backup, input);
        }
        PlaceResult result{PlaceStep::placing_failed, error_from_system(failure), {}};
        if (made_backup && !::DeleteFileW(system_backup.c_str()))
            result.backup_left = error_from_system(::GetLastError());
        return result;
    }
    // No hard links here (FAT, exFAT): the two renames that never replace.
    if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED && error != ERROR_ACCESS_DENIED &&
        error != ERROR_TOO_MANY_LINKS)
        return {PlaceStep::backup_failed, error_from_system(error), {}};
    bool moved = ::MoveFileExW(system_target.c_str(), system_backup.c_str(), 0);
    for (int tries = 0; !moved && next_in_series(backup, series, input, ::GetLastError(), tries);) {
        system_backup = system_path(to_utf8(backup.c_str()));
        moved = ::MoveFileExW(system_target.c_str(), system_backup.c_str(), 0);
    }
    if (!moved) {
        int failure = error_from_system(::GetLastError());
        return {failure == EEXIST ? PlaceStep::backup_taken : PlaceStep::backup_failed, failure, {}};
    }
    if (rename_handle(handle, target, false, 0))
        return checked_after_rename(backup, input);
    int failure = error_from_system(::GetLastError());
    bool back = ::MoveFileExW(system_backup.c_str(), system_target.c_str(), 0);
    return {back ? PlaceStep::placing_failed : PlaceStep::input_left_at_backup, failure, {}};
}

}  // namespace

int create_work_file(const std::string& target, int model, WorkFile& work, CreateNotes&)
{
    catch_interrupts();
    std::wstring directory = directory_of(widen(target));
    work.directory_path = to_utf8(directory.empty() ? L"." : directory.substr(0, directory.size() - 1).c_str());
    if (work.directory_path.empty() || work.directory_path.back() == ':')
        work.directory_path += "\\";
    SECURITY_ATTRIBUTES security = {};
    bool private_security = owner_only(security);
    for (int attempt = 0; attempt < hidden_name_tries; ++attempt) {
        std::wstring name = directory + random_hidden_name();
        // CREATE_NEW fails when the name exists, so nothing that was there is
        // written into; FILE_FLAG_OPEN_REPARSE_POINT keeps a link made in
        // between from being followed.
        HANDLE handle = ::CreateFileW(system_path(to_utf8(name.c_str())).c_str(),
                                      GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC, 0,
                                      private_security ? &security : nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            if (private_security)
                ::LocalFree(security.lpSecurityDescriptor);
            return error_from_system(error);
        }
        if (private_security)
            ::LocalFree(security.lpSecurityDescriptor);
        armed.store(handle);
        // The log's own access control list before any data; where it
        // cannot be given, the file stays its owner's alone.
        copy_security(handle_of(model), handle);
        work.fd = descriptor_for(handle, _O_WRONLY);
        if (work.fd < 0) {
            armed.store(INVALID_HANDLE_VALUE);
            return EMFILE;
        }
        work.hidden_name = to_utf8(name.c_str());
        return 0;
    }
    if (private_security)
        ::LocalFree(security.lpSecurityDescriptor);
    return EEXIST;
}

void start_write_back(int, std::uint64_t, std::uint64_t)
{
    // Windows writes back on its own; FlushFileBuffers waits for the rest.
}

int stamp_work_file(WorkFile& work, const FileIdentity& input)
{
    FILETIME accessed = file_time(input.accessed);
    FILETIME modified = file_time(input.modified);
    if (!::SetFileTime(handle_of(work.fd), nullptr, &accessed, &modified))
        return error_from_system(::GetLastError());
    return 0;
}

int sync_work_file(WorkFile& work)
{
    if (!::FlushFileBuffers(handle_of(work.fd)))
        return error_from_system(::GetLastError());
    return 0;
}

int seal_work_file(WorkFile& work, const FileIdentity& input)
{
    if (int error = stamp_work_file(work, input))
        return error;
    return sync_work_file(work);
}

bool same_directory(const WorkFile& a, const WorkFile& b)
{
    return same_name(a.directory_path, b.directory_path);
}

int finish_placing(WorkFile& work, bool)
{
    // The names are the file system's own business here: nothing to sync.
    close_work(work);
    return 0;
}

std::size_t work_files_held_at_once()
{
    // The console's handler deletes the one work file armed.
    return 1;
}

unsigned usable_processors()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0)
        return 1;
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
}

// A console's Ctrl-C comes on a thread of its own here, whatever the others do.
void hold_interrupts_in_this_thread() {}
void hold_interrupts() {}
void release_interrupts() {}

void catch_ending_signals()
{
    catch_interrupts();
}

void hold_ending_signals()
{
    placing_lock.lock();
}

void release_ending_signals()
{
    placing_lock.unlock();
}

void set_interrupt_line(std::string_view line)
{
    std::lock_guard<std::mutex> held(interrupt_line_lock);
    interrupt_line.assign(line);
}

std::size_t open_file_limit()
{
    return static_cast<std::size_t>(::_getmaxstdio());
}

std::size_t free_descriptors(std::size_t wanted)
{
    // Each run is placed at its end here (work_files_held_at_once), so no
    // window is sized by this: the limit is answer enough.
    return std::min(wanted, open_file_limit());
}

bool out_of_descriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

PlaceResult place_work_file(WorkFile& work, const std::string& target, const std::string& backup, int input_fd,
                            const FileIdentity& input, bool, BackupSeries series)
{
    // The log's attributes, then its handles closed: a file this process
    // holds open may refuse the new name.
    BY_HANDLE_FILE_INFORMATION information;
    DWORD attributes = ::GetFileInformationByHandle(handle_of(input_fd), &information)
                           ? information.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                             FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM)
                           : 0;
    ::_close(input_fd);
    std::wstring backup_tried = widen(backup);
    PlaceResult result = place(work, widen(target), backup_tried, input, attributes, series);
    result.backup = to_utf8(backup_tried.c_str());
    if (!names_changed(result.step)) {
        // A read-only file cannot be deleted, even by its own handle.
        set_attributes(handle_of(work.fd), FILE_ATTRIBUTE_HIDDEN);
        delete_on_close(handle_of(work.fd));
    }
    close_work(work);
    return result;
}

int list_directory(const WorkFile& work, std::vector<std::string>& names)
{
    WIN32_FIND_DATAW found;
    std::string pattern = work.directory_path;
    if (!pattern.empty() && !is_path_separator(pattern.back()))
        pattern += "\\";
    HANDLE search = ::FindFirstFileExW(system_path(pattern + "*").c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : error_from_system(error);
    }
    do {
        std::string name = to_utf8(found.cFileName);
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    } while (::FindNextFileW(search, &found));
    DWORD error = ::GetLastError();
    ::FindClose(search);
    return error == ERROR_NO_MORE_FILES ? 0 : error_from_system(error);
}

int discard_work_file(WorkFile& work)
{
    int error = 0;
    if (work.fd >= 0 && !delete_on_close(handle_of(work.fd)))
        error = error_from_system(::GetLastError());
    close_work(work);
    return error;
}

void remove_work_files_left()
{
    remove_armed();
}

int console_descriptor()
{
    // Line ends are made by the program; the C library's text mode would
    // turn each CR LF into CR CR LF.
    int fd = ::_fileno(stdout);
    ::_setmode(fd, _O_BINARY);
    return fd;
}

int error_descriptor()
{
    int fd = ::_fileno(stderr);
    ::_setmode(fd, _O_BINARY);
    return fd;
}

bool console_wants_utf8(int fd)
{
    return console_wants_utf8_for(is_terminal(fd), ::GetConsoleOutputCP());
}

bool is_terminal(int fd)
{
    DWORD mode = 0;
    HANDLE handle = handle_of(fd);
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

int input_descriptor()
{
    // Text mode would drop CRs and stop at 0x1A.
    int fd = ::_fileno(stdin);
    ::_setmode(fd, _O_BINARY);
    return fd;
}

int raw_output_descriptor()
{
    // A descriptor of its own: only the standard descriptors' console output
    // is converted to Unicode.
    int fd = ::_dup(::_fileno(stdout));
    if (fd < 0)
        return ::_fileno(stdout);
    ::_setmode(fd, _O_BINARY);
    return fd;
}

int check_directory_writable(const std::string& path)
{
    std::wstring wide = system_path(path);
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return error_from_system(::GetLastError());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ENOTDIR;
    // A folder's read-only attribute means nothing to the file system; its
    // access list decides, as the system itself judges it for this
    // process's token. A run makes its work file, the backup's link and the
    // cleaned text's name in the folder: each is a file added to it. What
    // removes or renames the log (its own delete right, or the folder's
    // right to delete what it holds) was asked for when the log was opened.
    const SECURITY_INFORMATION wanted =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    ::GetFileSecurityW(wide.c_str(), wanted, nullptr, 0, &size);
    if (size == 0)
        return 0;  // it cannot be told here; making the work file will say
    std::vector<unsigned char> descriptor(size);
    if (!::GetFileSecurityW(wide.c_str(), wanted, descriptor.data(), size, &size))
        return 0;
    HANDLE process_token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process_token))
        return 0;
    // AccessCheck takes an impersonation token.
    HANDLE token = nullptr;
    bool duplicated = ::DuplicateToken(process_token, SecurityIdentification, &token);
    ::CloseHandle(process_token);
    if (!duplicated)
        return 0;
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    DWORD desired = FILE_ADD_FILE;
    ::MapGenericMask(&desired, &mapping);
    // Room for whatever privileges the check names.
    alignas(PRIVILEGE_SET) unsigned char privileges[256];
    DWORD privileges_size = sizeof privileges;
    DWORD granted = 0;
    BOOL allowed = FALSE;
    bool asked = ::AccessCheck(descriptor.data(), token, desired, &mapping,
                               reinterpret_cast<PPRIVILEGE_SET>(privileges), &privileges_size, &granted, &allowed);
    ::CloseHandle(token);
    if (!asked)
        return 0;
    return allowed ? 0 : EACCES;
}

// Windows has no flag that keeps a name from being replaced whoever asks:
// the placing itself deals with a read-only log, and what an access list
// denies shows when the work file is made.
Protection protection_of(int)
{
    return Protection::none;
}

Protection directory_protection(const std::string&)
{
    return Protection::none;
}

// Renaming in a folder is a matter of its access list, which making the
// work file and opening the log for deletion already ask.
bool sticky_keeps_name(int, const std::string&)
{
    return false;
}

std::size_t cp932_to_utf8(std::string_view bytes, char* out, std::size_t& written)
{
    // A character at a time: the conversion fails whole on a byte sequence it
    // does not know, and the caller wants everything before it.
    written = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        int size = ::IsDBCSLeadByteEx(code_page_shift_jis, static_cast<BYTE>(bytes[at])) ? 2 : 1;
        if (at + static_cast<std::size_t>(size) > bytes.size())
            break;
        wchar_t wide[2];
        int count = ::MultiByteToWideChar(code_page_shift_jis, MB_ERR_INVALID_CHARS, bytes.data() + at, size, wide, 2);
        if (count <= 0)
            break;
        int room = static_cast<int>(3 * (bytes.size() - at));
        int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, count, out + written, room, nullptr, nullptr);
        if (length <= 0)
            break;
        written += static_cast<std::size_t>(length);
        at += static_cast<std::size_t>(size);
    }
    return at;
}

std::size_t utf8_character_to_cp932(std::string_view character, char* out)
{
    wchar_t wide[2];
    int wide_length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, character.data(),
                                            static_cast<int>(character.size()), wide, 2);
    if (wide_length <= 0)
        return 0;
    // No best fit, as in utf8_to_cp932.
    char converted[8];
    BOOL used_default = FALSE;
    int length = ::WideCharToMultiByte(code_page_shift_jis, WC_NO_BEST_FIT_CHARS, wide, wide_length, converted,
                                       sizeof converted, nullptr, &used_default);
    if (length <= 0 || length > 2 || used_default)
        return 0;
    std::memcpy(out, converted, static_cast<std::size_t>(length));
    return static_cast<std::size_t>(length);
}

bool utf8_to_cp932(std::string_view text, std::string& out)
{
    if (text.empty())
        return true;
    int size = static_cast<int>(text.size());
    int wide_length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (wide_length <= 0)
        return false;
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), wide_length);
    // No best fit: a character CP932 lacks has no form, rather than a near one.
    BOOL used_default = FALSE;
    int length = ::WideCharToMultiByte(code_page_shift_jis, WC_NO_BEST_FIT_CHARS, wide.data(), wide_length, nullptr, 0,
                                       nullptr, &used_default);
    if (length <= 0 || used_default)
        return false;
    std::string converted(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(code_page_shift_jis, WC_NO_BEST_FIT_CHARS, wide.data(), wide_length, converted.data(), length,
                          nullptr, &used_default);
    if (used_default)
        return false;
    out += converted;
    return true;
}

std::string error_text(int error)
{
    // The system's own text, in the user's language, for the Windows error
    // the number stands for; the C library's only where there is none.
    DWORD code = system_error_for(error);
    wchar_t* text = nullptr;
    DWORD length = code == 0 ? 0
                             : ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                                nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0)
        return std::strerror(error);
    std::wstring reason(text, length);
    ::LocalFree(text);
    // It comes as a sentence with its line end; it stands in brackets here.
    while (!reason.empty() && (reason.back() == L'\r' || reason.back() == L'\n' || reason.back() == L' ' ||
                               reason.back() == L'.' || reason.back() == L'\u3002'))
        reason.pop_back();
    return to_utf8(reason.c_str());
}

}  // namespace teko::platform
