// The few operating-system services TEKO needs, behind one small interface so
// that a second platform is one more source file and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace teko::platform {

// Where a file lives, enough to tell whether two names reach the same file,
// and its size and time of last change, to tell whether it was changed.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
};

inline bool same_file(const FileIdentity& a, const FileIdentity& b)
{
    return a.device == b.device && a.file == b.file;
}

inline bool same_file_unchanged(const FileIdentity& a, const FileIdentity& b)
{
    return same_file(a, b) && a.size == b.size && a.modified == b.modified;
}

// What a rename that never replaces did. `both_names`: the file got the new
// name but could not be proved to have lost the old one, so both are left.
enum class RenameResult { renamed, failed, both_names };

// Opens standard input, output and error on the null device where they are
// closed, so that no file the run opens takes their place, and makes a write
// to a pipe nobody reads fail instead of ending the process.
void prepare_standard_streams();

// The argument list as the system gave it, element 0 first, every element in
// the encoding the rest of the program uses for names, as typed.
std::vector<std::string> program_arguments(int argument_count, char** arguments);

// The names to filter, once the options are read. On Windows, where the
// command interpreter leaves wildcards to the program, a name whose file name
// holds '*' or '?' stands for the files it matches; elsewhere the shell has
// done that, and the names are returned as they are.
std::vector<std::string> expand_names(const std::vector<std::string>& names);

// Where this user's own pattern file would be ($XDG_CONFIG_HOME/teko/teko.cfg,
// ~/.config/teko/teko.cfg; %APPDATA%\teko\TEKO.cfg on Windows), or "" when
// the environment names no such place.
std::string user_pattern_file();

// Whether the open file `fd` may be trusted as a user's own settings: owned
// by the user running the program and writable by nobody else.
enum class Ownership { own, other_owner, writable_by_others };
Ownership ownership_of(int fd);

// Full path of the running executable as the system knows it; where the
// system cannot tell, `argument_0` (looked up in PATH when it has no
// directory part) with every link resolved; "" when that fails too.
std::string own_executable_path(const std::string& argument_0);

// The file a symbolic link finally leads to, every link on the way resolved;
// `path` itself when it is not a link, "" when the chain leads nowhere.
std::string final_target(const std::string& path);

// True for the characters that end a directory part of a path.
bool is_path_separator(char c);

// Opens an existing regular file for reading without blocking on FIFOs or
// devices. Returns the descriptor, or -1 (errno set) for anything else.
int open_regular_for_reading(const std::string& path);

// Keeps a second run out of the current directory for as long as this
// process lives. 0 when locked, or when the file system cannot lock; -1 with
// errno EWOULDBLOCK when another process holds the lock.
int lock_current_directory();

// Removes `name` from its directory whatever it is a name of (a file, a hard
// link, a symbolic link), never opening it. 0 also when there is no such name;
// -1 with errno EBUSY when another program holds the file open.
int remove_name(const char* name);

// Creates `name` as a new file for writing, failing when the name exists, so
// nothing that was there is ever written into. It gets the owner, group,
// access control list and permission bits of the open file `model` (as far
// as the system lets this process give them) and is never more open than
// `model` on the way. Returns the descriptor, or -1.
int create_work_file(const char* name, int model);

// Forces the data written to `fd` to stable storage. 0 or -1.
int sync_data(int fd);

// Forces the names in the directory that holds `path` to stable storage.
int sync_directory_of(const std::string& path);

bool file_identity(int fd, FileIdentity& identity);
bool path_identity(const char* path, FileIdentity& identity);

// Reads at most `size` bytes; returns the count, 0 at end of file, -1 on error.
long read_some(int fd, void* buffer, std::size_t size);

// Reads at most `size` bytes from `offset` on.
long read_at(int fd, std::uint64_t offset, void* buffer, std::size_t size);

// Writes every byte or returns false with errno set.
bool write_all(int fd, const void* data, std::size_t size);

int close_file(int fd);

// Renames `from` to `to`, failing (errno set) when `to` exists or lies on
// another file system.
RenameResult rename_no_replace(const std::string& from, const std::string& to);

// True when the name `name` still reaches the work file open as `fd`.
bool work_file_in_place(int fd, const std::string& name);

// Renames the work file, open as `fd` under the name `from`, to `to`, never
// replacing; where the system can, through the open file itself.
RenameResult rename_work_file(int fd, const std::string& from, const std::string& to);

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

// Standard error, for failures and warnings.
int error_descriptor();

// Standard input, taking bytes exactly as they come.
int input_descriptor();

// Standard output for bytes that must reach it exactly as written, even on
// a console (the text of "-"), where console_descriptor's are shown as text.
int raw_output_descriptor();

// 0 when the directory `path` lets this process create names in it;
// otherwise -1 with errno set. Creates nothing.
int check_directory_writable(const std::string& path);

// True when the standard stream `fd` expects UTF-8 rather than Shift_JIS: on
// POSIX the locale's name decides; on Windows a console always takes UTF-8
// (it is written as Unicode), and output redirected from one follows its
// output code page.
bool console_wants_utf8(int fd);

// True when `fd` is a terminal (a console on Windows).
bool is_terminal(int fd);

#if defined(_WIN32)
// Whether the long file name `name` matches the wildcard `pattern` as
// program_arguments expands it: '*' any run, '?' any one character, case
// ignored, and a final ".*" matching a name without one.
bool file_name_matches(std::string_view name, std::string_view pattern);

// The choice console_wants_utf8 makes for a standard stream that is or is
// not a console, with the console's output code page `code_page` (0 when
// the program has no console).
bool console_wants_utf8_for(bool is_console, unsigned code_page);
#else
// The choice console_wants_utf8 makes for the locale name `locale` (the
// first set of LC_ALL, LC_CTYPE and LANG): Shift_JIS for a Shift_JIS
// codeset, UTF-8 for any other name, C and POSIX included.
bool console_wants_utf8_for_locale(std::string_view locale);
#endif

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
