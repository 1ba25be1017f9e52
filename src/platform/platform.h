// The few operating-system services TEKO needs, behind one small interface so
// that a second platform is one more source file and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace teko::platform {

// A file's time as the system holds it: whole seconds from the system's
// epoch (negative before it) and the nanoseconds after them, kept apart so
// that every date a file system can hold fits, where one count of
// nanoseconds would end in 2262.
struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    friend bool operator==(const FileTime&, const FileTime&) = default;
};

// Where a file lives, enough to tell whether two names reach the same file,
// and what it was when looked at: its size and its times of last change of
// data (`modified`) and of anything, owner and mode included (`changed`),
// to tell whether it was changed; `accessed` is carried to the new file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    FileTime modified;
    FileTime changed;
    FileTime accessed;
};

inline bool same_file(const FileIdentity& a, const FileIdentity& b)
{
    return a.device == b.device && a.file == b.file;
}

inline bool same_file_unchanged(const FileIdentity& a, const FileIdentity& b)
{
    return same_file(a, b) && a.size == b.size && a.modified == b.modified && a.changed == b.changed;
}

// Opens standard input, output and error on the null device where they are
// closed, so that no file the run opens takes their place, and makes a write
// to a pipe nobody reads, or past a limit on file size, fail instead of
// ending the process.
void prepare_standard_streams();

// True when standard output was closed when the program started and goes to
// the null device since prepare_standard_streams.
bool output_was_closed();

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

// The file name of `path`, without its directory part.
inline std::string_view file_part(std::string_view path)
{
    std::size_t start = path.size();
    while (start > 0 && !is_path_separator(path[start - 1]))
        --start;
    return path.substr(start);
}

// True when the paths `a` and `b` are one name as the system compares
// names: byte for byte, or on Windows ignoring case.
bool same_name(std::string_view a, std::string_view b);

// Opens an existing regular file for reading without blocking on FIFOs or
// devices, and without changing its access time where the system lets it.
// Returns the descriptor, or -1 (errno set) for anything else.
int open_regular_for_reading(const std::string& path);

// Opens the input of a run as open_regular_for_reading does; on Windows with
// delete access too, so that a program holding the log without letting it be
// renamed is met now (EBUSY), before any filtering. The descriptor, or the
// error negated.
int open_input(const std::string& path);

// A second descriptor of the same open file, or the error negated.
int duplicate(int fd);

struct WorkFile;

// Opens the directory of `target` once for the whole run, into `work`:
// the input, its backup, the work file and the hidden name are then all
// reached through it, so that a directory renamed or swapped meanwhile
// changes nothing of where they are. 0 or the error. Only names the
// directory on systems without directory handles.
int open_run_directory(const std::string& target, WorkFile& work);

// open_input, with the last part of `path` looked up in the directory that
// open_run_directory opened into `work`, never through a link.
int open_input_in(const WorkFile& work, const std::string& path);

// What the last part of `path` names in that directory now, a link not
// followed; false when it names nothing.
bool entry_identity(const WorkFile& work, const std::string& path, FileIdentity& identity);

// Keeps a second TEKO off the open file `fd` until it is closed, without
// keeping other programs from reading it. 0 when locked; EWOULDBLOCK when
// another program (another TEKO among them) holds a lock on the file, on
// Windows on any part of it;
// ENOLCK when the file system has no locks, and the run goes on without;
// otherwise the error.
int lock_input(int fd);

bool file_identity(int fd, FileIdentity& identity);
bool path_identity(const char* path, FileIdentity& identity);

// Reads at most `size` bytes; returns the count, 0 at end of file, or the
// error negated.
long read_some(int fd, void* buffer, std::size_t size);

// Reads at most `size` bytes from `offset` on, as read_some does, leaving the
// descriptor's own position where it was.
long read_at(int fd, std::uint64_t offset, void* buffer, std::size_t size);

// Writes at most `size` bytes, at least one; returns the count or the error
// negated.
long write_some(int fd, const void* data, std::size_t size);

// Writes every byte; 0, or the error.
int write_all(int fd, const void* data, std::size_t size);

// 0, or the error of the close.
int close_file(int fd);

// The new file a run writes its kept lines into. It lies in the directory of
// the file it is to replace, so that placing it never crosses a file system,
// and has no name anyone could know before it is placed: unnamed where the
// system allows, otherwise a fresh hidden name. Only the functions below
// look inside.
struct WorkFile {
    int fd = -1;                // the file, open for writing
    int directory = -1;         // the directory it lies in, where the system has such handles
    std::string hidden_name;    // its name in that directory while it has one
    std::string directory_path; // the same directory as a path, for messages
    // The input could not be locked (the file system has no locks): a
    // backup name found on the input is then no leftover of this run's kind
    // but may be another run's, made a moment ago.
    bool unlocked = false;
};

// What create_work_file could not carry over from the input; what it could
// not give is closed off rather than left open.
struct CreateNotes {
    bool owner_kept = true;     // false: the new file belongs to the caller
    int owner_error = 0;
};

// Creates a new work file beside `target`, a path that leads to the input
// with no link on its way, in the directory open_run_directory opened (or
// opens now), and gives it the owner, group and extended attributes of the
// open input `model` before any data. It stays its owner's alone (0600)
// until its placing, which gives it the input's access control list and
// mode once the directory is seen to hold the input. Returns 0 or the
// error; `work` is left closed on an error.
int create_work_file(const std::string& target, int model, WorkFile& work, CreateNotes& notes);

// Asks the system to start writing `length` bytes of the file `fd` from
// `offset` on (0: to its end) to stable storage, without waiting for them,
// so that a sync later finds little left to write. Does nothing where the
// system has no such request.
void start_write_back(int fd, std::uint64_t offset, std::uint64_t length);

// How many processors this process can use at once: those its affinity
// allows, fewer where a CPU quota (a cgroup's, a job's) allows less. At
// least 1.
unsigned usable_processors();

// POSIX only: the processors a cgroup's cpu.max allows ("150000 100000": 2, rounded
// up); 0 where it sets no limit ("max 100000") or cannot be read.
unsigned processors_in_quota(std::string_view cpu_max);

// Keeps the signals that interrupt a run away from the calling thread, so
// that they reach the one doing the run.
void hold_interrupts_in_this_thread();

// From now on every signal that would end the process (an interrupt, a
// limit, a fault) first removes the work files it can and writes the
// line given to set_interrupt_line to standard error, headed by the
// signal's name, then ends the process as the signal would. Signals ignored
// when the program started stay ignored.
void catch_ending_signals();

// Between these two, a signal that would end the process waits (on
// Windows, the console's handler), so that a file placed and the line
// that counts it change together. They nest with hold_interrupts.
void hold_ending_signals();
void release_ending_signals();

// hold_ending_signals for as long as it lives, whatever is thrown.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() { hold_ending_signals(); }
    ~EndingSignalsHeld() { release_ending_signals(); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
};

// The line said when a signal ends the process, after the signal's name,
// bytes ready for standard error (its encoding, its line end); "" for none.
// Copied: the handler reads only memory of its own.
void set_interrupt_line(std::string_view line);

// Keeps the interrupting signals waiting in the calling thread from
// hold_interrupts to the matching release_interrupts, so that a window's
// placings, each of which holds them, hold them once for all.
void hold_interrupts();
void release_interrupts();

// Gives the work file the input's times `input` after its last write and
// starts writing its data back. 0 or the error.
int stamp_work_file(WorkFile& work, const FileIdentity& input);

// Waits until the work file's data and times are on stable storage. 0 or
// the error.
int sync_work_file(WorkFile& work);

// Both: stamp_work_file, then sync_work_file.
int seal_work_file(WorkFile& work, const FileIdentity& input);

// How placing the work file ended.
enum class PlaceStep {
    placed,              // the filtered text has the input's name, the input the backup name
    input_changed,       // the input is not what was read: nothing moved
    backup_taken,        // the backup name holds another file: nothing moved
    backup_failed,       // the backup could not be made: nothing moved
    input_is_backup,     // the backup name is the input's own entry (a directory that ignores case): nothing moved
    work_replaced,       // the work file's name reached another file: nothing moved
    placing_failed,      // the work file could not take the name: the input is back under it
    input_left_at_backup,// as placing_failed, but the input could not go back: it is under the backup name only
    other_file_kept,     // placed, but the name held another file meanwhile, now under `left_name`
    not_synced,          // placed, but the new names could not be forced to stable storage
    changed_when_placed, // placed, but the input was changed as it was placed and could not be put back:
                         // its changed text is under the backup name
    access_not_carried,  // placed, but a change of the input's mode, owner or ACL made as it was placed
                         // could not be given to the filtered text
    hidden_name_left,    // placed, but the hidden name `left_name`, a third name of the input, would not go
};

// True for the steps after which the filtered text has the input's name,
// so that the directory's names must be synced.
inline bool names_changed(PlaceStep step)
{
    return step == PlaceStep::placed || step == PlaceStep::other_file_kept || step == PlaceStep::changed_when_placed ||
           step == PlaceStep::access_not_carried || step == PlaceStep::hidden_name_left;
}

struct PlaceResult {
    PlaceStep step = PlaceStep::placed;
    int error = 0;              // the reason, where a call failed
    std::string left_name;      // other_file_kept: where that file is; input_is_backup: where the input is, if not back;
                                // hidden_name_left: the name; work_replaced: where the other file is, if not back
    std::string input_at = {};  // where a step that moved nothing, or could not undo itself, left the input when its
                                // own name no longer reaches it
    bool input_lost = false;    // ... and true where no name of it could be found or given
    int backup_left = 0;        // a step taken back whose own backup name would not go: why (the name is a second
                                // name of the input, holding its text)
    std::string backup = {};    // the backup name tried last, as the caller names it: the one made where the
                                // input got its backup
};

// A numbered series of backups, whose first backup is `first` and whose
// highest number known is `highest`: where a placing finds its backup name
// taken by another file (a run racing this one), it tries
// `next(first, taken, highest)`, as often as that happens, within reason.
// A plain backup name has no `next`.
struct BackupSeries {
    std::string_view first;
    std::string_view highest;
    std::string (*next)(std::string_view first, std::string_view taken, std::string_view highest) = nullptr;
};

// Makes `backup` a name of the input, open as `input_fd` and seen as
// `input` when it was opened, and gives the work file the name `target`,
// so that the target's name never disappears and no file is lost that
// reached it meanwhile. First checks that the input is unchanged and that
// the work file is the one written. `input_fd` is closed, and so is the
// work file, which is removed unless it took the name. With `sync_names`
// false a placed work file stays open and its directory unsynced, for
// finish_placing to sync once for several files.
// With a `series`, a backup name found taken moves along it.
PlaceResult place_work_file(WorkFile& work, const std::string& target, const std::string& backup, int input_fd,
                            const FileIdentity& input, bool sync_names = true, BackupSeries series = {});

// The names of the entries of the directory that open_run_directory opened
// into `work`, "." and ".." left out. 0 or the error.
int list_directory(const WorkFile& work, std::vector<std::string>& names);

// True when the work files `a` and `b` lie in one directory.
bool same_directory(const WorkFile& a, const WorkFile& b);

// After place_work_file without syncing names: forces the names of the work
// file's directory to stable storage when `sync_names` is set (left out
// for a directory synced already), then closes the work file. 0 or the
// error of the sync.
int finish_placing(WorkFile& work, bool sync_names);

// How many files this process may have open at once.
std::size_t open_file_limit();

// How many more files this process can open now, counted up to `wanted`:
// the descriptors under the limit that nothing holds, whatever this process
// was started with.
std::size_t free_descriptors(std::size_t wanted);

// True when an open failed with `error` for want of a descriptor, of this
// process or of the system, which closing others would give.
bool out_of_descriptors(int error);

// How many work files may be held at once and still be taken away when the
// process is interrupted.
std::size_t work_files_held_at_once();

// Closes and removes the work file; 0 or the error of the removal.
int discard_work_file(WorkFile& work);

// Removes every work file not yet placed, as an interrupt would, for a call
// that cannot go on and ends at once: what is only in them is lost, and
// the inputs they were made from are as they were.
void remove_work_files_left();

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
// otherwise the error. Creates nothing.
int check_directory_writable(const std::string& path);

// A flag its owner or the administrator set on a file or a directory that
// keeps names in it from being replaced or removed, whoever asks: the log
// cannot become the backup, nor a new file take its name.
enum class Protection { none, append_only, immutable };

// The flag of the open file `fd`, and of the directory `path`; none where
// the system or the file system has no such flags, or cannot tell.
Protection protection_of(int fd);
Protection directory_protection(const std::string& path);

// True when the directory `path` is sticky (mode +t, as /tmp is) and so
// keeps this process from renaming or removing the open file `fd` in it:
// the process owns neither the file nor the directory, and may not act for
// other owners. Always false on Windows.
bool sticky_keeps_name(int fd, const std::string& path);

// True when the standard stream `fd` expects UTF-8 rather than Shift_JIS: on
// POSIX the locale's name decides; on Windows a console always takes UTF-8
// (it is written as Unicode), and output redirected from one follows its
// output code page.
bool console_wants_utf8(int fd);

// True when `fd` is a terminal (a console on Windows).
bool is_terminal(int fd);

// Pure decisions behind the calls above, the same on every system and
// tested on every host.

// The choice console_wants_utf8 makes on POSIX for the locale name `locale`
// (the first set of LC_ALL, LC_CTYPE and LANG): Shift_JIS for a Shift_JIS
// codeset, UTF-8 for any other name, C and POSIX included.
bool console_wants_utf8_for_locale(std::string_view locale);

// The choice console_wants_utf8 makes on Windows for a standard stream that
// is or is not a console, with the console's output code page `code_page`
// (0 when the program has no console).
bool console_wants_utf8_for(bool is_console, unsigned code_page);

// Whether a Windows console was made for TEKO alone, so that it closes when
// TEKO ends and TEKO.EXE waits for a key: started from Explorer (a drop, a
// double click), so that `processes` share it, standard input, output and
// error are all on it (`streams_on_console`), and its window is visible;
// never from a console, by a scheduler or with a stream redirected.
bool console_is_its_own_for(unsigned processes, bool streams_on_console, bool has_window, bool window_visible);

// Whether `name` matches the wildcard `pattern`, both in one case already:
// '*' any run, '?' any one character, and a final ".*" matching a name
// without one.
bool wildcard_matches(std::wstring_view name, std::wstring_view pattern);

#if defined(_WIN32)
// Whether the long file name `name` matches the wildcard `pattern` as
// program_arguments expands it: wildcard_matches, case ignored as the file
// system ignores it.
bool file_name_matches(std::string_view name, std::string_view pattern);
#endif

// The system's converter for CP932, the Shift_JIS of Japanese systems. Takes
// whole characters from the start of `bytes` and writes them as UTF-8 to
// `out`, which has room for three bytes per byte of `bytes`; stops before the
// first character the converter does not know, at once where the system has
// no such converter. Returns the bytes taken; `written` gets those written.
std::size_t cp932_to_utf8(std::string_view bytes, char* out, std::size_t& written);

// Whether output redirected to a file or a pipe is in one encoding
// throughout, the excerpts of report lines converted as names are: on
// Windows, where the console's code page sets it and editors read such a
// file in one encoding. Elsewhere the bytes of a log pass as they are.
#if defined(_WIN32)
constexpr bool redirected_output_in_one_encoding = true;
#else
constexpr bool redirected_output_in_one_encoding = false;
#endif

// Writes to `out` (room for two bytes) the CP932 form of the one UTF-8
// character `character`, and returns its length: 0 where CP932 has no form
// that reads back as that character. Allocates nothing.
std::size_t utf8_character_to_cp932(std::string_view character, char* out);

// Appends the CP932 form of the UTF-8 `text` to `out` when every character
// has one that reads back as that character; otherwise appends nothing and
// returns false.
bool utf8_to_cp932(std::string_view text, std::string& out);

// The system's description of an error number, in the user's language where
// the system has one, as a name is (UTF-8 on Windows): shown as a SystemName.
std::string error_text(int error);

}  // namespace teko::platform
