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
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace teko::platform {

namespace {

constexpr unsigned code_page_utf8 = 65001;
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
        return EIO;
    }
}

int fail_with_system_error()
{
    errno = error_from_system(::GetLastError());
    return -1;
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

bool identity_of(HANDLE handle, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle, &information))
        return false;
    identity.device = information.dwVolumeSerialNumber;
    identity.file = static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
    identity.size = static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    identity.modified = static_cast<std::int64_t>(static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32 |
                                                  information.ftLastWriteTime.dwLowDateTime);
    return true;
}

RenameResult rename_failed()
{
    errno = error_from_system(::GetLastError());
    return RenameResult::failed;
}

// Stands in for a standard stream the program was started without, so that
// writes to it go nowhere instead of failing the run.
void give_null_device(FILE* stream, const char* mode)
{
    int fd = ::_fileno(stream);
    if (fd < 0 || ::_get_osfhandle(fd) < 0)
        std::freopen("NUL", mode, stream);
}

// Where the file name of `path` begins: after its directory part, or after
// the drive of a name like C:*.LOG.
std::size_t name_start(std::wstring_view path)
{
    std::size_t separator = path.find_last_of(L"\\/:");
    return separator == std::wstring_view::npos ? 0 : separator + 1;
}

// Whether `name` matches `pattern` exactly as given (both already in upper
// case): '*' takes any run of characters, '?' any one.
bool matches_exactly(std::wstring_view name, std::wstring_view pattern)
{
    std::size_t at = 0;
    std::size_t next = 0;
    std::size_t star = std::wstring_view::npos;
    std::size_t star_at = 0;
    while (at < name.size()) {
        if (next < pattern.size() && (pattern[next] == L'?' || pattern[next] == name[at])) {
            ++at;
            ++next;
        } else if (next < pattern.size() && pattern[next] == L'*') {
            star = next++;
            star_at = at;
        } else if (star != std::wstring_view::npos) {
            // The last '*' takes one character more, and matching goes on after it.
            next = star + 1;
            at = ++star_at;
        } else {
            return false;
        }
    }
    while (next < pattern.size() && pattern[next] == L'*')
        ++next;
    return next == pattern.size();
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
    std::wstring upper_name = upper_case(name);
    std::wstring upper_pattern = upper_case(pattern);
    if (matches_exactly(upper_name, upper_pattern))
        return true;
    return upper_pattern.ends_with(L".*") &&
           matches_exactly(upper_name, std::wstring_view(upper_pattern).substr(0, upper_pattern.size() - 2));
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

// The start of a UTF-8 character that the end of the last write to each
// standard console stream cut, taken up by the next write to it.
std::string console_pending[3];

// Writes UTF-8 text to a console as Unicode, which shows it whatever the
// console's code page; a character cut between two writes waits for the rest.
bool write_console(HANDLE console, int fd, const char* bytes, std::size_t size)
{
    std::string text = fd >= 0 && fd < 3 ? std::move(console_pending[fd]) : std::string();
    if (fd >= 0 && fd < 3)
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
    if (fd >= 0 && fd < 3)
        console_pending[fd] = text.substr(whole);
    std::wstring wide = widen(std::string_view(text).substr(0, whole));
    const wchar_t* at = wide.data();
    std::size_t left = wide.size();
    while (left > 0) {
        DWORD chunk = left > 16384 ? 16384 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteConsoleW(console, at, chunk, &written, nullptr) || written == 0) {
            errno = written == 0 ? EIO : error_from_system(::GetLastError());
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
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
    give_null_device(stdout, "wb");
    give_null_device(stderr, "wb");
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
    // The system follows a link when the file is opened; the link's own name
    // is the one placed.
    return path;
}

bool is_path_separator(char c)
{
    return c == '\\' || c == '/';
}

int open_regular_for_reading(const std::string& path)
{
    std::wstring wide = system_path(path);
    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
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

int lock_current_directory()
{
    // The work file itself is the lock here: it is held open without
    // sharing until it has its new name, so a second run cannot remove it.
    return 0;
}

int remove_name(const char* name)
{
    if (remove_file(name) == 0)
        return 0;
    return errno == ENOENT ? 0 : -1;
}

int create_work_file(const char* name, int model)
{
    // CREATE_NEW fails when the name exists, so nothing that was there is
    // written into; no sharing, so no one else opens, removes or renames the
    // work file until this run has placed it. FILE_FLAG_OPEN_REPARSE_POINT
    // keeps a link made in between from being followed.
    HANDLE handle = ::CreateFileW(system_path(name).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail_with_system_error();
    // Windows has no permission bits; what is carried over is the input's
    // read-only attribute. Set on the open handle, it still lets this handle
    // write, and the file is read-only from the moment it exists.
    BY_HANDLE_FILE_INFORMATION information;
    bool read_only = ::GetFileInformationByHandle(handle_of(model), &information) &&
                     (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = read_only ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic))
        return fail_closing(handle, error_from_system(::GetLastError()));
    return descriptor_for(handle, _O_WRONLY);
}

int sync_data(int fd)
{
    return ::FlushFileBuffers(handle_of(fd)) ? 0 : fail_with_system_error();
}

int sync_directory_of(const std::string&)
{
    // Names reach the disk with the file system's own journal here.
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
    return ::_read(fd, buffer, count);
}

long read_at(int fd, std::uint64_t offset, void* buffer, std::size_t size)
{
    if (::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0)
        return -1;
    return read_some(fd, buffer, size);
}

bool write_all(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    if ((fd == 1 || fd == 2) && is_terminal(fd))
        return write_console(handle_of(fd), fd, bytes, size);
    while (size > 0) {
        unsigned chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
        int count = ::_write(fd, bytes, chunk);
        if (count < 0)
            return false;
        if (count == 0) {
            errno = EIO;
            return false;
        }
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

int close_file(int fd)
{
    return ::_close(fd) == 0 ? 0 : -1;
}

RenameResult rename_no_replace(const std::string& from, const std::string& to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists;
    // without MOVEFILE_COPY_ALLOWED it fails across drives instead of
    // copying: both are the rule the program relies on.
    if (::MoveFileExW(system_path(from).c_str(), system_path(to).c_str(), 0))
        return RenameResult::renamed;
    return rename_failed();
}

bool work_file_in_place(int, const std::string&)
{
    // The work file is held unshared from its creation on: nothing else can
    // have taken its name.
    return true;
}

RenameResult rename_work_file(int fd, const std::string&, const std::string& to)
{
    // Through the handle that holds the work file unshared: no other program
    // can have removed or replaced it before it takes its new name.
    std::wstring target = widen(to);
    DWORD length = ::GetFullPathNameW(target.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return rename_failed();
    std::wstring full(length, L'\0');
    length = ::GetFullPathNameW(target.c_str(), length, full.data(), nullptr);
    full.resize(length);
    std::size_t size = sizeof(FILE_RENAME_INFO) + full.size() * sizeof(wchar_t);
    std::string storage(size, '\0');
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, full.data(), full.size() * sizeof(wchar_t));
    if (::SetFileInformationByHandle(handle_of(fd), FileRenameInfo, rename, static_cast<DWORD>(size)))
        return RenameResult::renamed;
    return rename_failed();
}

int remove_file(const std::string& name)
{
    std::wstring wide = system_path(name);
    if (::DeleteFileW(wide.c_str()))
        return 0;
    // Only the work file is ever removed, and a read-only attribute on it is
    // the one this program gave it after the input's; it must not keep the
    // work file alive.
    DWORD error = ::GetLastError();
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_READONLY)) {
        errno = error_from_system(error);
        return -1;
    }
    if (::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) && ::DeleteFileW(wide.c_str()))
        return 0;
    errno = error_from_system(::GetLastError());
    ::SetFileAttributesW(wide.c_str(), attributes);
    return -1;
}

std::string match_name_ignoring_case(const std::string& path)
{
    // The system itself finds names without regard to case.
    return path;
}

std::string resolved_path(const std::string& path)
{
    HANDLE file = ::CreateFileW(system_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return path;
    wchar_t buffer[MAX_PATH];
    std::wstring final_path;
    DWORD length = ::GetFinalPathNameByHandleW(file, buffer, MAX_PATH, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= MAX_PATH) {
        final_path.resize(length);
        length = ::GetFinalPathNameByHandleW(file, final_path.data(), length, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        final_path.resize(length);
    } else {
        final_path.assign(buffer, length);
    }
    ::CloseHandle(file);
    if (length == 0)
        return path;
    // The system answers in the "\\?\" form; users know the plain one.
    if (final_path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        final_path = L"\\\\" + final_path.substr(8);
    else if (final_path.rfind(L"\\\\?\\", 0) == 0)
        final_path = final_path.substr(4);
    return to_utf8(final_path.c_str());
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
    // Only the read-only attribute is asked: what the folder's access list
    // allows shows only when a name is created.
    DWORD attributes = ::GetFileAttributesW(system_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return fail_with_system_error();
    return 0;
}

bool console_wants_utf8_for(bool is_console, unsigned code_page)
{
    // A console is written as Unicode (WriteConsoleW), so it takes UTF-8 from
    // the program and shows it whatever its code page. Output redirected from
    // one follows that code page: 65001 asks for UTF-8, any other (and no
    // console at all) gets the Shift_JIS of the logs.
    return is_console || code_page == code_page_utf8;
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
    return std::strerror(error);
}

}  // namespace teko::platform
