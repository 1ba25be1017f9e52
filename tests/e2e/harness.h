// Runs the built program the way a user would: from its own bin/ directory
// with the pattern file beside it, in a work directory of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "same_bytes.h"

namespace teko::e2e {

namespace fs = std::filesystem;

// Large contents are compared with this, never with EXPECT_EQ.
using test::same_bytes;

// The program under test: the one built here, or TEKO.EXE started through an
// emulator (wine) on this host. On Windows the program and its pattern file
// carry the names the help screen gives.
#if defined(TEKO_WINDOWS_PROGRAM)
inline constexpr bool windows_program = true;
inline constexpr char program_name[] = "TEKO.EXE";
inline constexpr char pattern_name[] = "TEKO.cfg";
#else
inline constexpr bool windows_program = false;
inline constexpr char program_name[] = "teko";
inline constexpr char pattern_name[] = "teko.cfg";
#endif

// A locale whose name says Shift_JIS, installed or not: the program's texts
// come out in Shift_JIS under it. Runs use it unless they say otherwise.
inline const std::string shift_jis_locale = "ja_JP.SJIS";

// The locale for runs whose arguments or files have non-ASCII names: wine
// turns the host's argument bytes and file names into Unicode with the
// locale's character set, so TEKO.EXE needs a UTF-8 one. Its console output
// does not depend on the locale.
inline const std::string names_locale = windows_program ? "C.UTF-8" : shift_jis_locale;

// The reason a program under test gives for a full disk: the C library's on
// Linux, the system's own text in the user's language on Windows (wine's, in
// the Japanese locale of the runs).
inline const std::string disk_full_reason = windows_program ? "ディスクがいっぱいです" : "No space left on device";
inline const std::string missing_file_reason = windows_program ? "ファイルが見つかりません" : "No such file or directory";
// What the system says of a folder opened as a file.
inline const std::string folder_reason = windows_program ? "アクセスが拒否されました" : "Is a directory";
// Writing into a pipe whose reader has gone: wine says the pipe is not
// connected, where Windows says it is being closed.
inline const std::string broken_pipe_reason = windows_program ? "パイプは接続されていません" : "Broken pipe";
inline const std::string name_too_long_reason = windows_program ? "ファイル名が長すぎます" : "File name too long";

// A host path as the program under test names it: the same, or under wine
// the Z: drive's form of it.
std::string program_view(const fs::path& path);

// What the program prints, written in a test with LF or CR LF line ends, as
// the console gets it: LF on Linux, CR LF from the Windows program.
std::string console(const std::string& text);

// A program text (UTF-8 in the test's source) as Shift_JIS bytes.
std::string shift_jis(const std::string& utf8);

// The permission bits of a file, or 0 when it cannot be looked at.
unsigned mode_of(const fs::path& path);

// The bytes of a file, and of a fixture file.
std::string read_file(const fs::path& path);
std::string fixture(const std::string& name);

// A help-screen fixture ("help.sjis", "help.utf8"; the Windows program's own
// "help.windows.*") with `pattern_file` as the place of the pattern file,
// its lines ended as the console gets them.
std::string help_screen(const std::string& name, const std::string& pattern_file);

struct RunResult {
    int status = -1;      // exit status, or -1 when the program did not exit normally
    int signal = 0;       // the signal that ended it, if any
    std::string out;      // everything it wrote to standard output
    std::string err;      // everything it wrote to standard error
};

struct RunOptions {
    std::string locale = shift_jis_locale;  // LC_ALL of the run
    long file_size_limit = -1;   // RLIMIT_FSIZE in bytes; -1 for none
    long open_files_limit = -1;  // RLIMIT_NOFILE; -1 for the test's own
    int inherited_descriptors = 0;  // descriptors left open for the program besides its standard streams
    long address_space_limit = -1;  // RLIMIT_AS in bytes, as `ulimit -v` sets it; -1 for none
    int umask = 022;
    std::string program = {};    // what to execute instead of bin/teko, e.g. a link to it
    std::string argument_0 = {}; // argv[0] when it should differ from the executed path
    std::vector<std::string> environment = {};  // added to LC_ALL and PATH
    std::string output = {};     // a file for standard output (opened to append) in place of the pipe, e.g. /dev/full
    std::string errors = {};     // a file for standard error (opened to append) in place of the pipe
    std::string input = {};      // a file for standard input
    bool input_through_pipe = false;  // ... fed to the program through a pipe, as `cat file |` does
    bool close_standard_streams = false;  // start with descriptors 0, 1 and 2 closed
    fs::path directory = {};     // the current directory of the run in place of work()
    int user = -1;               // run as this user and group (the test must be root); -1 for the test's own
};

// A scratch tree: root/bin/teko with root/bin/teko.cfg (TEKO.EXE and
// TEKO.cfg for the Windows program), and root/work as the
// current directory of every run. Removed with everything in it at the end.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const fs::path& root() const { return root_; }
    const fs::path& work() const { return work_; }
    const fs::path& program() const { return program_; }
    fs::path pattern_path() const { return root_ / "bin" / pattern_name; }

    void write_patterns(const std::string& bytes) const;

    // The pattern file as the help screen names it, where it is the file
    // pattern_path() with no link on its way.
    std::string shown_pattern_file() const;

    // Files relative to the work directory.
    void write(const fs::path& name, const std::string& bytes) const;
    std::string read(const fs::path& name) const;
    bool exists(const fs::path& name) const;

    RunResult run(const std::vector<std::string>& arguments, const RunOptions& options = {}) const;

    // Lets every user reach the program, its pattern file and the work
    // directory, for runs as another user.
    void open_to_all() const;

private:
    fs::path root_;
    fs::path work_;
    fs::path program_;
};

// A file on a second file system apart from the scratch tree (tmpfs at
// /dev/shm), removed with its backup at the end. Its path is empty where
// there is no such file system.
class ForeignFile {
public:
    ForeignFile(const Scratch& scratch, const std::string& name, const std::string& bytes);
    ~ForeignFile();
    ForeignFile(const ForeignFile&) = delete;
    ForeignFile& operator=(const ForeignFile&) = delete;

    const fs::path& path() const { return path_; }
    fs::path backup() const { return fs::path(path_).replace_extension(".SAV"); }

private:
    fs::path path_;
};

// A file system of its own (tmpfs) mounted for the test at a mount point
// that no other test run shares, unmounted at the end. Needs root; where the
// mount fails, path() is empty.
class MountedFileSystem {
public:
    explicit MountedFileSystem(const Scratch& scratch, const std::string& name);
    ~MountedFileSystem();
    MountedFileSystem(const MountedFileSystem&) = delete;
    MountedFileSystem& operator=(const MountedFileSystem&) = delete;

    const fs::path& path() const { return path_; }
    // Remounts it read-only: no file can be made or renamed in it.
    bool make_read_only() const;

private:
    fs::path path_;
};

// The names in `directory`, sorted.
std::set<std::string> names_in(const fs::path& directory);

// The summary (UTF-8, CR LF) of a run over `log` whose `count` lines
// matched, as the files on disk say it must read: deleted when the log holds
// `cleaned` and `backup` the `original`, not replaced (naming it `shown`)
// when the log holds anything but `cleaned`; a text no run prints when the
// log is cleaned and its backup is not the original.
std::string summary_on_disk(const fs::path& log, const fs::path& backup, const std::string& original,
                            const std::string& cleaned, int count, const std::string& shown);

// The advice (UTF-8, CR LF) for a backup name that is taken: it holds an
// earlier original, so it is kept, never deleted.
std::string keep_backup_advice(const std::string& backup);

// The hidden work files (.teko-*) among `names`.
std::set<std::string> hidden_work_files(const std::set<std::string>& names);

// The environment (RunOptions::environment) that preloads the call shim
// (tests/shim/call_shim.cpp) into the program with the given settings.
std::vector<std::string> shim(std::vector<std::string> settings);

// The shim's setting that gives the work file a name from the start: the
// system is kept from making an unnamed one.
inline const std::vector<std::string> named_work_file = {"TEKO_SHIM_NO_TMPFILE=1"};

// A line of the report before console(): the number in five columns (a
// longer one stands as it is), ": ", the excerpt padded to 70 columns.
std::string report_line(std::uint64_t number, const std::string& excerpt);

// The small log most tests clean: a prompt and its blank line between two
// kept lines. What is left of it, its report lines (before console()), the
// report with its summary, and the summary of a log with nothing to delete.
inline const std::string log_text = "first\r\n>next\r\n\r\nlast\r\n";
inline const std::string filtered = "first\r\nlast\r\n";
inline const std::string report_lines = report_line(2, ">next") + report_line(3, "");
inline const std::string cleaned = report_lines + shift_jis("\r\n  2 行が一致し削除しました。\r\n");
inline const std::string untouched = shift_jis("\r\n  削除対象行はありませんでした。\r\n");

// The header said before each name's report when a call cleans several.
std::string header(const std::string& name);

// The backup name of a log name: its extension replaced by .SAV.
std::string backup_of(const std::string& name);

// A log whose report fills the pipe long before its end, so that a test can
// hold the program in its line loop: a prompt, its blank line and a kept
// line, busy_prompts times, some 4.4 MB, large enough for the program's
// second thread to write it. Its report is some 6 MiB; output_mid_run of
// it is well under way and far from the end.
inline constexpr int busy_prompts = 40000;
inline const std::string busy_kept = std::string(100, 'k') + "\r\n";
inline constexpr std::size_t output_mid_run = 1 << 20;
std::string busy_log();
std::string busy_filtered();

// Every file under `directory`, by relative path, with its bytes ("-> " and
// its target for a link, "(directory)" for a directory).
std::map<std::string, std::string> tree_of(const fs::path& directory);

}  // namespace teko::e2e
