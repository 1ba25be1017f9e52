// The few operating-system services TEKO needs, behind one small interface so
// that a second platform is one more source file and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace teko::platform {

// Where a file lives, enough to tell whether two names reach the same file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
};

// The argument list as the system gave it, element 0 first, every element in
// the encoding the rest of the program uses for names. On Windows, where the
// command interpreter leaves wildcards to the program, a name whose file name
// holds '*' or '?' stands for the files it matches.
std::vector<std::string> program_arguments(int argument_count, char** arguments);

// Full path of the running executable as the system knows it, or "" when the
// system cannot tell.
std::string own_executable_path();

// True for the characters that end a directory part of a path.
bool is_path_separator(char c);

// Opens an existing regular file for reading without blocking on FIFOs or
// devices. Returns the descriptor, or -1 (errno set) for anything else.
int open_regular_for_reading(const std::string& path);

// Opens the work file for writing: creates it with exactly the permission bits
// `mode`, or empties an existing regular file and sets them. Never follows a
// symbolic link. Returns the descriptor, or -1.
int open_work_file(const char* name, unsigned mode);

// Permission bits of an open file, or 0600 when they cannot be had. Where the
// system has no such bits, 0444 stands for a read-only file, 0666 for others.
unsigned file_mode(int fd);

bool file_identity(int fd, FileIdentity& identity);
bool path_identity(const char* path, FileIdentity& identity);

// Reads at most `size` bytes; returns the count, 0 at end of file, -1 on error.
long read_some(int fd, void* buffer, std::size_t size);

// Writes every byte or returns false with errno set.
bool write_all(int fd, const void* data, std::size_t size);

int close_file(int fd);

// Renames `from` to `to`, failing (-1) when `to` exists or lies on another
// file system. Returns 0 on success.
int rename_no_replace(const std::string& from, const std::string& to);

int remove_file(const std::string& name);

// When `path` does not exist, the name of the one entry of its directory that
// equals it ignoring ASCII case; otherwise, or when there is none, `path`.
std::string match_name_ignoring_case(const std::string& path);

// The full name of the existing file `path` with every link resolved, or
// `path` itself when it does not exist or cannot be resolved.
std::string resolved_path(const std::string& path);

// Makes standard output take bytes exactly as written and returns its
// descriptor.
int console_descriptor();

// True when the console expects UTF-8 rather than Shift_JIS: on POSIX the
// locale's name decides, on Windows the console's code page.
bool console_wants_utf8();

#if defined(_WIN32)
// Whether the long file name `name` matches the wildcard `pattern` as
// program_arguments expands it: '*' any run, '?' any one character, case
// ignored, and a final ".*" matching a name without one.
bool file_name_matches(std::string_view name, std::string_view pattern);

// The choice console_wants_utf8 makes for a standard output that is or is
// not a console with output code page `code_page`.
bool console_wants_utf8_for(bool is_console, unsigned code_page);
#else
// The choice console_wants_utf8 makes for the locale name `locale` (the
// first set of LC_ALL, LC_CTYPE and LANG): Shift_JIS for a Shift_JIS
// codeset, UTF-8 for any other name, C and POSIX included.
bool console_wants_utf8_for_locale(std::string_view locale);
#endif

// A name from the system (a path, an argument) as the console should show
// it: the same bytes where names are bytes, converted where the system
// speaks Unicode.
std::string name_for_console(std::string_view name, bool utf8_console);

// The system's converter for CP932, the Shift_JIS of Japanese systems. Takes
// whole characters from the start of `bytes` and writes them as UTF-8 to
// `out`, which has room for three bytes per byte of `bytes`; stops before the
// first character the converter does not know, at once where the system has
// no such converter. Returns the bytes taken; `written` gets those written.
std::size_t cp932_to_utf8(std::string_view bytes, char* out, std::size_t& written);

// Appends the CP932 form of the UTF-8 `text` to `out` when every character
// has one that reads back as that character; otherwise appends nothing and
// returns false.
bool utf8_to_cp932(std::string_view text, std::string& out);

// The system's description of an error number.
std::string error_text(int error);

}  // namespace teko::platform
