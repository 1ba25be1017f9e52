// Loaded into the program under test with LD_PRELOAD: makes chosen system
// calls fail or lie, logs the calls that decide where the files end up, and
// can kill the program right after any one of them, so tests can show what
// the program does when a file system lets it down or the power goes.
//   TEKO_SHIM_NO_TMPFILE=1         an unnamed file (O_TMPFILE) fails with EOPNOTSUPP, as on NFS
//   TEKO_SHIM_CREATE_FAILS=n:EMFILE the n-th openat that makes a file fails with EMFILE (or ENFILE), descriptors run out
//   TEKO_SHIM_RENAMEAT2_EINVAL=1   renameat2 fails with EINVAL, as on NFS
//   TEKO_SHIM_LINK_FAILS=suffix    linkat to a name ending so fails with EPERM (protected hard links)
//   TEKO_SHIM_RENAME_FAILS=suffix  renameat and renameat2 to a name ending so fail with EIO
//   TEKO_SHIM_UNLINK_FAILS=a,b*    unlinkat of these existing names (b*: names that begin with b) fails with EIO
//   TEKO_SHIM_FSYNC_FAILS=what     fsync of a file (what=file) or of a directory (what=directory) fails with EIO
//   TEKO_SHIM_SAME_ENTRY=b=a       the name b is the entry a, as in a directory that ignores case
//   TEKO_SHIM_READ_FAILS=a,b*      read of a file so named fails with EIO, from the offset below on
//   TEKO_SHIM_READ_FAILS_FROM=n    ... at file offset n or later (default 0), or at the file's end (n=end)
//   TEKO_SHIM_WRITE_FAILS=a,b*     write to a file so named fails with ENOSPC, as on a full disk, ...
//   TEKO_SHIM_WRITE_FAILS_FROM=n   ... once it would reach file offset n (default 0): the bytes before n are written
//   TEKO_SHIM_CLOSE_FAILS=a,b*     close of a file so named closes it and then says EIO, as NFS may
//   TEKO_SHIM_FSTAT_FAILS=a,b*     fstat of a file so named fails with EIO
// (a,b*: the last part of the name the descriptor was opened under, or,
// for an unnamed file, "#<inode> (deleted)" as /proc shows it)
//   TEKO_SHIM_LOG=path             one line per call below
//   TEKO_SHIM_KILL_AFTER=n         SIGKILL right after the n-th of the calls below returns
//   TEKO_SHIM_NO_LOCKS=1           flock and the lock commands of fcntl fail with ENOLCK, as on NFS without its lock service
//   TEKO_SHIM_COUNTS=path          at the program's end, each call this shim wraps and how many times it was made,
//                                  one "name count" line each (a kill or _Exit writes nothing)
// Another program at the worst moment, once each (a shell command, run in the
// program's directory with TEKO_SHIM_FROM and TEKO_SHIM_TO set to the names
// of the call):
//   TEKO_SHIM_BEFORE_PLACING=cmd   before the first rename (or exchange) of a hidden .teko-* name
//   TEKO_SHIM_AFTER_PLACING=cmd    right after that rename returns
//   TEKO_SHIM_BEFORE_HIDDEN_UNLINK=cmd  before the first unlinkat of a .teko-* name
//   TEKO_SHIM_BEFORE_BACKUP_LINK=cmd  before the first linkat to a name ending in .SAV
//   TEKO_SHIM_FCHMOD_FAILS_AFTER_PLACING=1  fchmod fails with EPERM once a hidden name was renamed
//   TEKO_SHIM_SWAP_AFTER_OPEN=name:a:b  right after the first open for reading of a path
//                                  ending in name, the directories a and b change places
//   TEKO_SHIM_SWAP_AT_DIRECTORY_OPEN=name:a:b  ... right before the first open of a directory
//                                  that follows that open
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The calls counted for TEKO_SHIM_COUNTS, by the name each wrapper stands for.
enum Counted { c_openat, c_open, c_renameat2, c_renameat, c_linkat, c_unlinkat, c_fstatat, c_stat, c_read, c_write,
               c_close, c_fstat, c_fsync, c_syncfs, c_futimens, c_fchmod, c_flock, c_fcntl, counted_calls };
const char* const counted_names[counted_calls] = {"openat", "open", "renameat2", "renameat", "linkat", "unlinkat",
                                                   "fstatat", "stat", "read", "write", "close", "fstat", "fsync",
                                                   "syncfs", "futimens", "fchmod", "flock", "fcntl"};
// The sync threads make calls too.
std::atomic<long> call_counts[counted_calls];

void count(Counted call)
{
    call_counts[call].fetch_add(1, std::memory_order_relaxed);
}

// Written once the program returns from main or calls exit.
__attribute__((destructor)) void write_counts()
{
    const char* path = std::getenv("TEKO_SHIM_COUNTS");
    if (path == nullptr)
        return;
    if (FILE* file = std::fopen(path, "w")) {
        for (int call = 0; call < counted_calls; ++call)
            std::fprintf(file, "%s %ld\n", counted_names[call], call_counts[call].load());
        std::fclose(file);
    }
}

bool listed(const char* variable, const char* name)
{
    const char* list = std::getenv(variable);
    if (list == nullptr)
        return false;
    std::string names = std::string(",") + list + ",";
    if (names.find("," + std::string(name) + ",") != std::string::npos)
        return true;
    for (std::size_t at = 0; (at = names.find('*', at)) != std::string::npos; ++at) {
        std::size_t start = names.rfind(',', at) + 1;
        if (std::string(name).rfind(names.substr(start, at - start), 0) == 0)
            return true;
    }
    return false;
}

bool ends_with_setting(const char* variable, const char* name)
{
    const char* suffix = std::getenv(variable);
    if (suffix == nullptr || *suffix == '\0')
        return false;
    std::size_t length = std::strlen(name);
    std::size_t suffix_length = std::strlen(suffix);
    return length >= suffix_length && std::strcmp(name + length - suffix_length, suffix) == 0;
}

// The name a lookup of `name` meets: the entry TEKO_SHIM_SAME_ENTRY makes
// it one with, or `name` itself.
const char* entry(const char* name)
{
    static std::string from;
    static std::string to;
    const char* setting = std::getenv("TEKO_SHIM_SAME_ENTRY");
    if (setting == nullptr || std::strchr(setting, '=') == nullptr)
        return name;
    if (from.empty()) {
        from.assign(setting, std::strchr(setting, '='));
        to = std::strchr(setting, '=') + 1;
    }
    return from == name ? to.c_str() : name;
}

std::string fd_path(int fd)
{
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?";
}

// The last part of the name `fd` was opened under, for the settings that
// name files by it.
std::string fd_name(int fd)
{
    std::string path = fd_path(fd);
    return path.substr(path.rfind('/') + 1);
}

bool fd_listed(const char* variable, int fd)
{
    if (std::getenv(variable) == nullptr)
        return false;
    int saved = errno;
    bool found = listed(variable, fd_name(fd).c_str());
    errno = saved;
    return found;
}

void log_call(const std::string& line)
{
    const char* path = std::getenv("TEKO_SHIM_LOG");
    if (path == nullptr)
        return;
    int saved = errno;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        std::string text = line + "\n";
        if (write(fd, text.data(), text.size()) < 0) {
        }
        close(fd);
    }
    errno = saved;
}

// Counts a call that has just returned, and ends the process when it is the
// one asked for: nothing the program does after it can happen.
void after_call()
{
    // The program may sync several files at once.
    static std::atomic<long> count{0};
    const char* setting = std::getenv("TEKO_SHIM_KILL_AFTER");
    if (setting != nullptr && ++count == std::atol(setting))
        kill(getpid(), SIGKILL);
}

// True, errno set, when this is the call that TEKO_SHIM_CREATE_FAILS names.
bool runs_out_of_descriptors()
{
    static std::atomic<long> count{0};
    const char* setting = std::getenv("TEKO_SHIM_CREATE_FAILS");
    if (setting == nullptr || ++count != std::atol(setting))
        return false;
    const char* error = std::strchr(setting, ':');
    errno = error != nullptr && std::strcmp(error + 1, "ENFILE") == 0 ? ENFILE : EMFILE;
    return true;
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int real_fstat(int fd, struct stat* status)
{
    return next<int (*)(int, struct stat*)>("fstat64")(fd, status);
}

// Whether a read at `fd`'s offset now is one TEKO_SHIM_READ_FAILS_FROM
// makes fail.
bool read_fails_here(int fd)
{
    const char* from = std::getenv("TEKO_SHIM_READ_FAILS_FROM");
    off_t offset = lseek(fd, 0, SEEK_CUR);
    if (from == nullptr)
        return true;
    if (offset < 0)
        return false;
    if (std::strcmp(from, "end") == 0) {
        struct stat status;
        return real_fstat(fd, &status) == 0 && offset >= status.st_size;
    }
    return offset >= std::atoll(from);
}

bool hidden(const char* name)
{
    return std::strncmp(name, ".teko-", 6) == 0;
}

// Runs the command the setting `variable` holds, the first time only. The
// command's own programs run without the shim.
void run_once(const char* variable, const char* from, const char* to)
{
    const char* command = std::getenv(variable);
    if (command == nullptr)
        return;
    std::string copy = command;
    int saved = errno;
    setenv("TEKO_SHIM_FROM", from, 1);
    setenv("TEKO_SHIM_TO", to, 1);
    unsetenv(variable);
    std::string preload = std::getenv("LD_PRELOAD") != nullptr ? std::getenv("LD_PRELOAD") : "";
    unsetenv("LD_PRELOAD");
    if (std::system(copy.c_str()) != 0)
        std::fprintf(stderr, "shim: %s failed\n", copy.c_str());
    setenv("LD_PRELOAD", preload.c_str(), 1);
    errno = saved;
}

// The swap TEKO_SHIM_SWAP_AFTER_OPEN or TEKO_SHIM_SWAP_AT_DIRECTORY_OPEN asks
// for, once: the name whose open arms it, and the two directories.
struct Swap {
    std::string name;
    std::string first;
    std::string second;
};

bool swap_setting(const char* variable, Swap& swap)
{
    const char* setting = std::getenv(variable);
    if (setting == nullptr)
        return false;
    std::string value = setting;
    std::size_t first = value.find(':');
    std::size_t second = value.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return false;
    swap = {value.substr(0, first), value.substr(first + 1, second - first - 1), value.substr(second + 1)};
    return true;
}

void swap_directories(const Swap& swap)
{
    int saved = errno;
    using Renameat2 = int (*)(int, const char*, int, const char*, unsigned);
    if (next<Renameat2>("renameat2")(AT_FDCWD, swap.first.c_str(), AT_FDCWD, swap.second.c_str(), RENAME_EXCHANGE) != 0)
        std::fprintf(stderr, "shim: the directories could not be swapped\n");
    errno = saved;
}

bool ends_with(const char* path, const std::string& name)
{
    std::size_t length = std::strlen(path);
    return length >= name.size() && name == path + length - name.size();
}

// Set once a rename of a hidden name succeeded.
bool placing_done = false;

// Set once the log's path was opened for reading.
bool log_opened = false;

// Before an open: a directory opened after the log's open is swapped first.
void swap_before_open(int flags)
{
    static bool done = false;
    Swap swap;
    if (done || !log_opened || (flags & O_DIRECTORY) == 0 || !swap_setting("TEKO_SHIM_SWAP_AT_DIRECTORY_OPEN", swap))
        return;
    done = true;
    swap_directories(swap);
}

// After an open for reading of the log's path.
void swap_after_open(const char* path, int flags)
{
    static bool done = false;
    if ((flags & (O_CREAT | O_WRONLY | O_RDWR | O_DIRECTORY)) != 0)
        return;
    Swap swap;
    if (!log_opened && swap_setting("TEKO_SHIM_SWAP_AT_DIRECTORY_OPEN", swap) && ends_with(path, swap.name))
        log_opened = true;
    if (done || !swap_setting("TEKO_SHIM_SWAP_AFTER_OPEN", swap) || !ends_with(path, swap.name))
        return;
    done = true;
    swap_directories(swap);
}

int open_mode(int flags, va_list arguments)
{
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        return va_arg(arguments, int);
    return 0;
}

}  // namespace

extern "C" {

int openat(int directory, const char* name, int flags, ...)
{
    count(c_openat);
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    if (creates)
        log_call(std::string((flags & O_TMPFILE) == O_TMPFILE ? "openat O_TMPFILE " : "openat O_CREAT ") + name);
    if (creates && runs_out_of_descriptors())
        return -1;
    if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("TEKO_SHIM_NO_TMPFILE") != nullptr) {
        errno = EOPNOTSUPP;
        return -1;
    }
    swap_before_open(flags);
    int result = next<int (*)(int, const char*, int, ...)>("openat")(directory, entry(name), flags, mode);
    if (creates)
        after_call();
    if (result >= 0)
        swap_after_open(name, flags);
    return result;
}

// Both names of the call, whichever the program's headers chose (a build
// with 64-bit file offsets names open64 as open).
int shim_open(const char* path, int flags, ...) __asm__("open");
int shim_open64(const char* path, int flags, ...) __asm__("open64");

// The body of both: counted, and the directories swapped around it where a
// test asks.
int open_as(const char* symbol, const char* path, int flags, int mode)
{
    count(c_open);
    swap_before_open(flags);
    int result = next<int (*)(const char*, int, ...)>(symbol)(path, flags, mode);
    if (result >= 0)
        swap_after_open(path, flags);
    return result;
}

int shim_open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    int mode = open_mode(flags, arguments);
    va_end(arguments);
    return open_as("open", path, flags, mode);
}

int shim_open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    int mode = open_mode(flags, arguments);
    va_end(arguments);
    return open_as("open64", path, flags, mode);
}

int renameat2(int from_directory, const char* from, int to_directory, const char* to, unsigned flags)
{
    count(c_renameat2);
    log_call(std::string("renameat2 ") + from + " " + to + (flags == RENAME_EXCHANGE ? " exchange" : ""));
    if (std::getenv("TEKO_SHIM_RENAMEAT2_EINVAL") != nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (ends_with_setting("TEKO_SHIM_RENAME_FAILS", to)) {
        errno = EIO;
        return -1;
    }
    if (hidden(from))
        run_once("TEKO_SHIM_BEFORE_PLACING", from, to);
    using Renameat2 = int (*)(int, const char*, int, const char*, unsigned);
    int result = next<Renameat2>("renameat2")(from_directory, entry(from), to_directory, entry(to), flags);
    if (hidden(from)) {
        run_once("TEKO_SHIM_AFTER_PLACING", from, to);
        placing_done = result == 0;
    }
    after_call();
    return result;
}

int renameat(int from_directory, const char* from, int to_directory, const char* to)
{
    count(c_renameat);
    log_call(std::string("renameat ") + from + " " + to);
    if (ends_with_setting("TEKO_SHIM_RENAME_FAILS", to)) {
        errno = EIO;
        return -1;
    }
    if (hidden(from))
        run_once("TEKO_SHIM_BEFORE_PLACING", from, to);
    int result =
        next<int (*)(int, const char*, int, const char*)>("renameat")(from_directory, entry(from), to_directory, entry(to));
    if (hidden(from)) {
        run_once("TEKO_SHIM_AFTER_PLACING", from, to);
        placing_done = result == 0;
    }
    after_call();
    return result;
}

int linkat(int from_directory, const char* from, int to_directory, const char* to, int flags)
{
    count(c_linkat);
    log_call(std::string("linkat ") + (from[0] == '\0' ? fd_path(from_directory) : from) + " " + to);
    std::size_t length = std::strlen(to);
    if (length >= 4 && std::strcmp(to + length - 4, ".SAV") == 0)
        run_once("TEKO_SHIM_BEFORE_BACKUP_LINK", from, to);
    if (ends_with_setting("TEKO_SHIM_LINK_FAILS", to)) {
        errno = EPERM;
        return -1;
    }
    int result = next<int (*)(int, const char*, int, const char*, int)>("linkat")(from_directory, entry(from),
                                                                                  to_directory, entry(to), flags);
    after_call();
    return result;
}

// Called from the program's signal handler too: nothing is allocated unless
// a setting asks for it.
int unlinkat(int directory, const char* name, int flags)
{
    count(c_unlinkat);
    if (std::getenv("TEKO_SHIM_LOG") != nullptr)
        log_call(std::string("unlinkat ") + name);
    struct stat status;
    if (std::getenv("TEKO_SHIM_UNLINK_FAILS") != nullptr && listed("TEKO_SHIM_UNLINK_FAILS", name) && fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EIO;
        return -1;
    }
    if (std::getenv("TEKO_SHIM_BEFORE_HIDDEN_UNLINK") != nullptr && hidden(name))
        run_once("TEKO_SHIM_BEFORE_HIDDEN_UNLINK", name, "");
    int result = next<int (*)(int, const char*, int)>("unlinkat")(directory, entry(name), flags);
    after_call();
    return result;
}

int fstatat64(int directory, const char* name, struct stat64* status, int flags)
{
    count(c_fstatat);
    return next<int (*)(int, const char*, struct stat64*, int)>("fstatat64")(directory, entry(name), status, flags);
}

int stat64(const char* path, struct stat64* status)
{
    count(c_stat);
    std::string mapped = path;
    std::size_t slash = mapped.rfind('/');
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    mapped = mapped.substr(0, start) + entry(mapped.c_str() + start);
    return next<int (*)(const char*, struct stat64*)>("stat64")(mapped.c_str(), status);
}

ssize_t read(int fd, void* buffer, size_t size)
{
    count(c_read);
    if (fd_listed("TEKO_SHIM_READ_FAILS", fd) && read_fails_here(fd)) {
        errno = EIO;
        return -1;
    }
    return next<ssize_t (*)(int, void*, size_t)>("read")(fd, buffer, size);
}

ssize_t write(int fd, const void* data, size_t size)
{
    count(c_write);
    if (fd_listed("TEKO_SHIM_WRITE_FAILS", fd)) {
        const char* from = std::getenv("TEKO_SHIM_WRITE_FAILS_FROM");
        off_t room = (from == nullptr ? 0 : std::atoll(from)) - lseek(fd, 0, SEEK_CUR);
        if (room <= 0) {
            errno = ENOSPC;
            return -1;
        }
        if (static_cast<size_t>(room) < size)
            size = static_cast<size_t>(room);
    }
    return next<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, size);
}

// Linux closes the descriptor whatever close reports.
int close(int fd)
{
    count(c_close);
    bool fails = fd_listed("TEKO_SHIM_CLOSE_FAILS", fd);
    int result = next<int (*)(int)>("close")(fd);
    if (fails && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}

// Built with 64-bit file offsets, as the program is: this is fstat64.
int fstat(int fd, struct stat* status)
{
    count(c_fstat);
    if (fd_listed("TEKO_SHIM_FSTAT_FAILS", fd)) {
        errno = EIO;
        return -1;
    }
    return real_fstat(fd, status);
}

int fsync(int fd)
{
    count(c_fsync);
    log_call("fsync " + fd_path(fd));
    const char* fails = std::getenv("TEKO_SHIM_FSYNC_FAILS");
    struct stat status;
    if (fails != nullptr && real_fstat(fd, &status) == 0 &&
        std::string(fails) == (S_ISDIR(status.st_mode) ? "directory" : "file")) {
        errno = EIO;
        return -1;
    }
    int result = next<int (*)(int)>("fsync")(fd);
    after_call();
    return result;
}

int syncfs(int fd)
{
    count(c_syncfs);
    log_call("syncfs " + fd_path(fd));
    int result = next<int (*)(int)>("syncfs")(fd);
    after_call();
    return result;
}

int futimens(int fd, const struct timespec times[2])
{
    count(c_futimens);
    int result = next<int (*)(int, const struct timespec*)>("futimens")(fd, times);
    after_call();
    return result;
}

int fchmod(int fd, mode_t mode)
{
    count(c_fchmod);
    if (std::getenv("TEKO_SHIM_FCHMOD_FAILS_AFTER_PLACING") != nullptr && placing_done) {
        errno = EPERM;
        return -1;
    }
    int result = next<int (*)(int, mode_t)>("fchmod")(fd, mode);
    after_call();
    return result;
}

int flock(int fd, int operation)
{
    count(c_flock);
    if (std::getenv("TEKO_SHIM_NO_LOCKS") != nullptr) {
        errno = ENOLCK;
        return -1;
    }
    int result = next<int (*)(int, int)>("flock")(fd, operation);
    after_call();
    return result;
}

// The lock commands fail under TEKO_SHIM_NO_LOCKS; every other command goes
// through with its argument, an int or a pointer, passed on as a word. The C
// library's header names this fcntl64 where it has that, as the program's
// calls do.
int fcntl(int fd, int command, ...)
{
    count(c_fcntl);
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    bool lock = command == F_SETLK || command == F_SETLKW || command == F_GETLK || command == F_OFD_SETLK ||
                command == F_OFD_SETLKW || command == F_OFD_GETLK;
    if (lock && std::getenv("TEKO_SHIM_NO_LOCKS") != nullptr) {
        errno = ENOLCK;
        return -1;
    }
    using Fcntl = int (*)(int, int, ...);
    static Fcntl real = next<Fcntl>("fcntl64") != nullptr ? next<Fcntl>("fcntl64") : next<Fcntl>("fcntl");
    return real(fd, command, argument);
}

}  // extern "C"
