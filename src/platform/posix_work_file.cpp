// The work file on Linux and other POSIX systems: created in the input's own
// directory, unnamed where the file system allows, and placed so that the
// input's name never disappears.
#include "platform/platform.h"
#include "platform/posix_identity.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace teko::platform {

namespace {

// A hidden name: the prefix and random characters, so that no one can know
// it beforehand and a file of that name left by a SIGKILL is told as TEKO's.
constexpr char hidden_prefix[] = ".teko-";
// Eight characters of 32: 2^40 names, so a taken one is met by chance only.
constexpr int hidden_name_length = 8;
// A directory would have to be flooded with such names to fill this many.
constexpr int hidden_name_tries = 64;

#if defined(TEKO_BENCH_NO_SYNC)
// The benchmark's build that leaves every sync out, to show what they cost;
// CMake refuses it beside the tests, and no release has it.
constexpr bool syncs = false;
#else
constexpr bool syncs = true;
#endif

// The named work files a signal has to remove before the process ends: a
// call holds several while their placing waits. Filled with the signals
// blocked, and marked used only when whole, so the handler never sees half.
struct ArmedFile {
    volatile sig_atomic_t used = 0;
    int directory = -1;
    int fd = -1;
    char name[sizeof hidden_prefix + hidden_name_length];
};
// More than a call ever holds at once: the runs whose placing waits and the
// one being filtered.
constexpr int armed_slots = 128;
ArmedFile armed[armed_slots];

// The signals that end the process and come from outside it, at any moment:
// held while a name is given or moved, and in the program's other threads.
const int interrupt_signals[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
#if defined(SIGIO)
    SIGIO,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
};

// The signals a fault of the process itself raises, in the thread at fault:
// never held, since a fault whose signal is held ends the process at once,
// the files left where they are.
const int fault_signals[] = {SIGSEGV, SIGBUS, SIGTRAP, SIGSYS, SIGILL, SIGFPE, SIGABRT};

sigset_t interrupt_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : interrupt_signals)
        sigaddset(&set, signal);
    return set;
}

// The signal's name, for the line said when it ends the process.
const char* signal_name(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    case SIGXCPU: return "SIGXCPU";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGALRM: return "SIGALRM";
    case SIGVTALRM: return "SIGVTALRM";
    case SIGPROF: return "SIGPROF";
#if defined(SIGIO)
    case SIGIO: return "SIGIO";
#endif
#if defined(SIGPWR) && SIGPWR != SIGIO
    case SIGPWR: return "SIGPWR";
#endif
#if defined(SIGSTKFLT)
    case SIGSTKFLT: return "SIGSTKFLT";
#endif
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// The line the handler writes after the signal's name, made before by
// set_interrupt_line: two buffers, the one not shown filled, then shown,
// so the handler never reads a line half made. A lock-free atomic is safe
// to read in a handler, in whichever thread a fault raises it.
constexpr std::size_t interrupt_line_size = 8192;
char interrupt_lines[2][interrupt_line_size];
std::size_t interrupt_line_lengths[2];
std::atomic<int> interrupt_line_shown{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void write_interrupt_line(int signal)
{
    int shown = interrupt_line_shown.load();
    if (shown < 0)
        return;
    // One write, so that the line comes out whole: the name and the line
    // copied by hand, no library call being safe here but write itself.
    char line[interrupt_line_size + 16];
    std::size_t length = 0;
    for (const char* name = signal_name(signal); *name != '\0'; ++name)
        line[length++] = *name;
    const char* text = interrupt_lines[shown];
    for (std::size_t at = 0; at < interrupt_line_lengths[shown]; ++at)
        line[length++] = text[at];
    std::size_t written = 0;
    while (written < length) {
        ssize_t count = ::write(STDERR_FILENO, line + written, length - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += static_cast<std::size_t>(count);
    }
}

// Only the files this call made: each name must still reach its file.
// Async-signal-safe calls only.
void remove_armed()
{
    for (ArmedFile& file : armed) {
        struct stat named;
        struct stat written;
        if (file.used && ::fstat(file.fd, &written) == 0 &&
            ::fstatat(file.directory, file.name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == written.st_dev && named.st_ino == written.st_ino)
            ::unlinkat(file.directory, file.name, 0);
    }
}

void remove_on_interrupt(int signal)
{
    int saved_errno = errno;
    remove_armed();
    write_interrupt_line(signal);
    errno = saved_errno;
    // SA_RESETHAND gave the signal back its default action; raised again, it
    // ends the process once this handler returns, as it would have at first
    // (a fault, raised anew by the instruction at fault, as well).
    ::raise(signal);
}

void install_handler(int signal)
{
    struct sigaction old_action;
    if (::sigaction(signal, nullptr, &old_action) == 0 && old_action.sa_handler == SIG_IGN)
        return;  // ignored by whoever started TEKO (nohup): left so
    struct sigaction action = {};
    action.sa_handler = remove_on_interrupt;
    action.sa_flags = SA_RESETHAND;
    // One handler at a time: a second signal waits for the first to end
    // the process.
    action.sa_mask = interrupt_set();
    ::sigaction(signal, &action, nullptr);
}

void catch_interrupts()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int signal : interrupt_signals)
        install_handler(signal);
    for (int signal : fault_signals)
        install_handler(signal);
}

// Keeps the interrupting signals waiting while it lives: a name being given
// or moved is never left half done by them. Per thread: the program's
// other threads hold them back all their lives. Nested holds (each placing
// of a window, inside the hold of the whole window) cost nothing.
thread_local int holds = 0;
thread_local sigset_t before_holds;

void begin_hold()
{
    if (holds++ > 0)
        return;
    sigset_t held = interrupt_set();
    ::pthread_sigmask(SIG_BLOCK, &held, &before_holds);
}

void end_hold()
{
    if (--holds == 0)
        ::pthread_sigmask(SIG_SETMASK, &before_holds, nullptr);
}

class SignalsHeld {
public:
    SignalsHeld() { begin_hold(); }
    ~SignalsHeld() { end_hold(); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

void arm(const WorkFile& work)
{
    for (ArmedFile& file : armed) {
        if (file.used)
            continue;
        std::memcpy(file.name, work.hidden_name.c_str(), work.hidden_name.size() + 1);
        file.directory = work.directory;
        file.fd = work.fd;
        file.used = 1;
        return;
    }
}

void disarm(const WorkFile& work)
{
    for (ArmedFile& file : armed)
        if (file.used && file.fd == work.fd)
            file.used = 0;
}

std::string random_hidden_name()
{
    static constexpr char characters[] = "abcdefghijklmnopqrstuvwxyz234567";
    // Seeded once from the system's randomness: asking it afresh for every
    // character of every name took 3% of a store's time on tmpfs. The name
    // needs to be hard to guess, not secret: a name someone took is never
    // used (O_EXCL, and a link fails on it).
    static std::mt19937_64 random = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    std::string name = hidden_prefix;
    for (int at = 0; at < hidden_name_length; ++at)
        name += characters[random() % 32];
    return name;
}

void split_path(const std::string& path, std::string& directory, std::string& name)
{
    std::size_t slash = path.find_last_of('/');
    directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_inode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool same_inode(const struct stat& a, const FileIdentity& b)
{
    return static_cast<std::uint64_t>(a.st_dev) == b.device && static_cast<std::uint64_t>(a.st_ino) == b.file;
}

// True when `name` in `directory` is, itself, a name of the file `file`.
bool name_reaches(int directory, const std::string& name, const FileIdentity& file)
{
    struct stat named;
    return ::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_inode(named, file);
}

bool name_reaches(int directory, const std::string& name, const struct stat& file)
{
    struct stat named;
    return ::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_inode(named, file);
}

bool proc_available()
{
    return ::access("/proc/self/fd", X_OK) == 0;
}

// Gives the open file `fd` the new name `name`, which a link never takes
// from another file. 0 or the error; ENOENT when the system offers no way
// to link by descriptor here.
int link_descriptor(int fd, int directory, const char* name)
{
#if defined(AT_EMPTY_PATH)
    // Allowed only with CAP_DAC_READ_SEARCH; otherwise ENOENT.
    if (::linkat(fd, "", directory, name, AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != ENOENT)
        return errno;
#endif
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, path, directory, name, AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return errno;
}

// Errors of link that say links cannot be used here at all (protected hard
// links, too many links, file systems without them), as opposed to a name
// that is taken or a disk that fails.
bool links_unusable(int error)
{
    return error == EPERM || error == EMLINK || error == EOPNOTSUPP || error == ENOTSUP || error == EXDEV ||
           error == ENOSYS;
}

// Renames within `directory`, failing with EEXIST when `to` exists.
int rename_no_replace(int directory, const std::string& from, const std::string& to)
{
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(directory, from.c_str(), directory, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
#endif
    // A file system that cannot refuse to replace and has no links either:
    // the check and the rename are two steps, the best it allows.
    struct stat existing;
    if (::fstatat(directory, to.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(directory, from.c_str(), directory, to.c_str()) == 0 ? 0 : errno;
}

// Makes `backup` a second name of the input. By descriptor, so the name is
// the input's whatever its own name reaches now; by name only where the
// system offers no link by descriptor, checked afterwards by the caller.
int link_input(int input_fd, int directory, const std::string& target, const std::string& backup)
{
    int error = link_descriptor(input_fd, directory, backup.c_str());
    if (error != ENOENT || proc_available())
        return error;
    return ::linkat(directory, target.c_str(), directory, backup.c_str(), 0) == 0 ? 0 : errno;
}

int give_hidden_name(WorkFile& work)
{
    for (int attempt = 0; attempt < hidden_name_tries; ++attempt) {
        std::string name = random_hidden_name();
        int error = link_descriptor(work.fd, work.directory, name.c_str());
        if (error == EEXIST)
            continue;
        if (error != 0)
            return error;
        work.hidden_name = name;
        arm(work);
        return 0;
    }
    return EEXIST;
}

// Forces the directory's names to stable storage; where the directory cannot
// be opened for reading (mode 0300), its whole file system.
int sync_names(const WorkFile& work)
{
    if (!syncs)
        return 0;
    int fd = ::openat(work.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        int error = ::fsync(fd) == 0 ? 0 : errno;
        ::close(fd);
        return error;
    }
#if defined(__linux__)
    return ::syncfs(work.fd) == 0 ? 0 : errno;
#else
    ::sync();
    return 0;
#endif
}

#if defined(__linux__)
constexpr char acl_attribute[] = "system.posix_acl_access";

// The value of the extended attribute `name` of `fd`, or false.
bool attribute_value(int fd, const char* name, std::vector<char>& value)
{
    value.resize(256);
    for (;;) {
        ssize_t size = ::fgetxattr(fd, name, value.data(), value.size());
        if (size >= 0) {
            value.resize(static_cast<std::size_t>(size));
            return true;
        }
        if (errno != ERANGE)
            return false;
        value.resize(value.size() * 4);
    }
}

// Copies every other extended attribute the system lets this process set:
// user.* for the file's owner, trusted.* and security.* for root.
void copy_attributes(int from, int to)
{
    std::vector<char> names(1024);
    ssize_t size;
    while ((size = ::flistxattr(from, names.data(), names.size())) < 0 && errno == ERANGE)
        names.resize(names.size() * 4);
    if (size <= 0)
        return;
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        if (std::strcmp(name, acl_attribute) == 0)
            continue;
        if (attribute_value(from, name, value))
            ::fsetxattr(to, name, value.data(), value.size(), 0);
    }
}
#else
void copy_attributes(int, int) {}
#endif

// What placing compares of the input besides which file it is: what a change
// of its text or of who may use it shows. Not its change time, which TEKO's
// own backup link and the exchange move.
struct InputState {
    struct stat status {};
    bool has_acl = false;
    std::vector<char> acl;
};

bool read_state(int fd, InputState& state)
{
    if (::fstat(fd, &state.status) != 0)
        return false;
    state.has_acl = false;
    state.acl.clear();
#if defined(__linux__)
    // A file system without extended attributes (ENOTSUP, or ENOSYS from
    // some FUSE ones) has no ACL to compare.
    if (attribute_value(fd, acl_attribute, state.acl))
        state.has_acl = true;
    else if (errno != ENODATA && errno != ENOTSUP && errno != ENOSYS)
        return false;
#endif
    return true;
}

bool same_text(const struct stat& a, const struct stat& b)
{
    return same_inode(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool same_access(const InputState& a, const InputState& b)
{
    return a.status.st_mode == b.status.st_mode && a.status.st_uid == b.status.st_uid &&
           a.status.st_gid == b.status.st_gid && a.has_acl == b.has_acl && a.acl == b.acl;
}

// Gives `fd` the access ACL `state` shows, or takes away one it inherited
// from its directory where `state` has none. False when it could not.
bool give_acl(int fd, const InputState& state)
{
#if defined(__linux__)
    if (!state.has_acl)
        return ::fremovexattr(fd, acl_attribute) == 0 || errno == ENODATA || errno == ENOTSUP || errno == ENOSYS;
    return ::fsetxattr(fd, acl_attribute, state.acl.data(), state.acl.size(), 0) == 0;
#else
    (void)fd;
    return !state.has_acl;
#endif
}

// Gives the work file `fd` the owner, group, access ACL and mode of the input
// as `state` shows it; `whole` tells whether all of them could be given.
// The group bits are for the input's group and its ACL's entries: given to
// another group, or left without those entries, they would open the file to
// others, and the other bits would open it to the input's group, which they
// did not. Then only the owner's bits stay. `seen` is the file as last
// looked at, where nothing can have changed it since. 0 or the error of a
// call.
int give_access(int fd, const InputState& state, bool& whole, const struct stat* seen = nullptr)
{
    struct stat now;
    if (seen != nullptr)
        now = *seen;
    else if (::fstat(fd, &now) != 0)
        return errno;
    if (now.st_uid != state.status.st_uid || now.st_gid != state.status.st_gid) {
        // Owner and group as root; the group alone where the caller belongs to it.
        if (::fchown(fd, state.status.st_uid, state.status.st_gid) != 0)
            ::fchown(fd, static_cast<uid_t>(-1), state.status.st_gid);
        if (::fstat(fd, &now) != 0)
            return errno;
    }
    whole = give_acl(fd, state) && now.st_gid == state.status.st_gid;
    mode_t mode = state.status.st_mode & 0777;
    if (!whole)
        mode &= 0700;
    whole = whole && now.st_uid == state.status.st_uid;
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

// Gives the new file `fd` the owner, group and other extended attributes of
// the input `source` (open as `model`), and keeps it its owner's alone: its
// mode and ACL are given at the placing, once its directory is seen to hold
// the input.
int copy_ownership(int fd, int model, const struct stat& source, CreateNotes& notes)
{
    // Where the owner and group were given, the file is the input's; only a
    // refusal leaves it to be looked at.
    notes.owner_kept = ::fchown(fd, source.st_uid, source.st_gid) == 0;
    if (!notes.owner_kept) {
        notes.owner_error = errno;
        ::fchown(fd, static_cast<uid_t>(-1), source.st_gid);
        struct stat created;
        if (::fstat(fd, &created) != 0)
            return errno;
        notes.owner_kept = created.st_uid == source.st_uid;
    }
    if (!notes.owner_kept && notes.owner_error == 0)
        notes.owner_error = EPERM;
    copy_attributes(model, fd);
    // An ACL inherited from the directory would open it to others meanwhile.
    if (!give_acl(fd, InputState{}))
        return errno;
    return ::fchmod(fd, 0600) == 0 ? 0 : errno;
}

void close_work(WorkFile& work)
{
    disarm(work);
    if (work.fd >= 0)
        ::close(work.fd);
    if (work.directory >= 0)
        ::close(work.directory);
    work.fd = -1;
    work.directory = -1;
    work.hidden_name.clear();
}

// Removes the work file's name, if it still has one that reaches it.
int remove_work_name(WorkFile& work)
{
    if (work.hidden_name.empty())
        return 0;
    struct stat written;
    int error = 0;
    if (::fstat(work.fd, &written) == 0 && name_reaches(work.directory, work.hidden_name, written) &&
        ::unlinkat(work.directory, work.hidden_name.c_str(), 0) != 0)
        error = errno;
    disarm(work);
    work.hidden_name.clear();
    return error;
}

// One placing: the names in the work file's directory and what was seen of
// the files on the way.
struct Placing {
    WorkFile& work;
    const std::string& target;       // the input's name in the directory
    std::string backup;              // its backup name there
    std::string backup_path;         // the backup as the caller names it
    BackupSeries series;             // where a taken backup name moves on to
    int input_fd;
    const FileIdentity& input;       // the input when it was opened
    struct stat written {};          // the work file
    bool made_backup = false;        // the backup name is this placing's own
    InputState state;                // the input right after its backup name was made
    bool whole_access = true;        // the work file was given all of the input's access
    std::string exchanged_name = {}; // the hidden name the exchange gave the input
};

std::string in_directory(const Placing& p, const std::string& name)
{
    return p.work.directory_path + "/" + name;
}

// Where the input is when its own name reaches it no more: a name it still
// has, or one given to it now from its descriptor, so that it is never left
// without one.
std::string where_input_is(const Placing& p)
{
    if (name_reaches(p.work.directory, p.backup, p.input))
        return p.backup_path;
    if (!p.exchanged_name.empty() && name_reaches(p.work.directory, p.exchanged_name, p.input))
        return in_directory(p, p.exchanged_name);
    if (link_descriptor(p.input_fd, p.work.directory, p.backup.c_str()) == 0)
        return p.backup_path;
    for (int attempt = 0; attempt < hidden_name_tries; ++attempt) {
        std::string name = random_hidden_name();
        int error = link_descriptor(p.input_fd, p.work.directory, name.c_str());
        if (error == 0)
            return in_directory(p, name);
        if (error != EEXIST)
            break;
    }
    return {};
}

// Says in `result` where the input is, or that no name of it was found.
void locate_input(const Placing& p, PlaceResult& result)
{
    result.input_at = where_input_is(p);
    result.input_lost = result.input_at.empty();
}

// Takes back what this placing made, and says where the input is when its
// own name no longer reaches it. A backup name goes only while the input's
// own name still reaches it: taken away otherwise, it might be the last.
PlaceResult undo(Placing& p, PlaceStep step, int error)
{
    PlaceResult result{step, error, {}};
    if (name_reaches(p.work.directory, p.target, p.input)) {
        if (p.made_backup && name_reaches(p.work.directory, p.backup, p.input) &&
            ::unlinkat(p.work.directory, p.backup.c_str(), 0) != 0 && errno != ENOENT)
            result.backup_left = errno;
        return result;
    }
    locate_input(p, result);
    return result;
}

// Takes away the third name the exchange gave the input, which keeps its
// backup name. A name that is gone (taken by a cleanup meanwhile) leaves
// nothing to do; one that reaches another file was seen to, and is said.
PlaceResult drop_exchanged_name(Placing& p, PlaceResult result)
{
    const std::string& name = p.exchanged_name;
    struct stat named;
    if (::fstatat(p.work.directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT || result.step != PlaceStep::placed)
            return result;
        return {PlaceStep::hidden_name_left, errno, in_directory(p, name)};
    }
    if (!same_inode(named, p.input)) {
        // The input's name held another file when it was exchanged.
        if (result.step == PlaceStep::placed)
            return {PlaceStep::other_file_kept, 0, in_directory(p, name)};
        return result;
    }
    // Where the backup name is gone, this name is the input's last: it stays.
    if (!name_reaches(p.work.directory, p.backup, p.input)) {
        result.input_at = in_directory(p, name);
        return result;
    }
    if (::unlinkat(p.work.directory, name.c_str(), 0) == 0 || errno == ENOENT || result.step != PlaceStep::placed)
        return result;
    return {PlaceStep::hidden_name_left, errno, in_directory(p, name)};
}

// After the filtered text took the input's name: the input compared with
// what it was right after its backup link. A change of who may use it is
// given to the filtered text; a change of its text the caller deals with.
PlaceResult carry_access(Placing& p, const InputState& after)
{
    if (same_access(after, p.state))
        return {};
    bool whole = false;
    int error = give_access(p.work.fd, after, whole);
    if (error != 0 || (p.whole_access && !whole))
        return {PlaceStep::access_not_carried, error != 0 ? error : EPERM, {}};
    return {};
}

// The checks after the rename that placed the filtered text, where nothing
// can be exchanged back: a change is said.
PlaceResult checked_after_rename(Placing& p)
{
    InputState after;
    if (!read_state(p.input_fd, after) || !same_text(after.status, p.state.status)) {
        PlaceResult result{PlaceStep::changed_when_placed, 0, {}};
        locate_input(p, result);
        return result;
    }
    return carry_access(p, after);
}

PlaceResult placed_by_exchange(Placing& p)
{
    WorkFile& work = p.work;
    if (!name_reaches(work.directory, p.target, p.input))
        return undo(p, PlaceStep::input_changed, 0);
    if (int error = work.hidden_name.empty() ? give_hidden_name(work) : 0)
        return undo(p, PlaceStep::placing_failed, error);
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    if (::renameat2(work.directory, work.hidden_name.c_str(), work.directory, p.target.c_str(), RENAME_EXCHANGE) == 0) {
        p.exchanged_name = work.hidden_name;
        const char* old_name = p.exchanged_name.c_str();
        disarm(work);
        work.hidden_name.clear();
        if (!name_reaches(work.directory, p.target, p.written)) {
            // Another file had taken the hidden name: it goes back where it
            // was. Where it cannot, it keeps the input's name, and the
            // backup name is the input's.
            int back = ::renameat2(work.directory, old_name, work.directory, p.target.c_str(), RENAME_EXCHANGE) == 0
                           ? 0
                           : errno;
            return undo(p, PlaceStep::work_replaced, back);
        }
        // A backup name found taken by the input may be the very entry the
        // input had, in a directory that ignores case (x.SAV for x.sav):
        // then the hidden name is the input's only one, and it goes back.
        if (!p.made_backup && !name_reaches(work.directory, p.backup, p.input)) {
            if (::renameat2(work.directory, old_name, work.directory, p.target.c_str(), RENAME_EXCHANGE) != 0)
                return {PlaceStep::input_is_backup, errno, in_directory(p, old_name)};
            work.hidden_name = old_name;
            arm(work);
            return {PlaceStep::input_is_backup, 0, {}};
        }
        // The input once more, now that the filtered text has its name: a
        // change of its text since its backup link was made (an append, a
        // write) is put back under its name, and the run ends as for any
        // change during it.
        InputState after;
        if (!read_state(p.input_fd, after) || !same_text(after.status, p.state.status)) {
            // A name found on another file is no failed call: no reason is
            // said for it, rather than whatever an earlier call left in errno.
            errno = 0;
            if (name_reaches(work.directory, old_name, p.input) && name_reaches(work.directory, p.target, p.written) &&
                ::renameat2(work.directory, old_name, work.directory, p.target.c_str(), RENAME_EXCHANGE) == 0) {
                // The filtered text under the hidden name again, taken away
                // by the caller as any work file not placed.
                work.hidden_name = old_name;
                arm(work);
                p.exchanged_name.clear();
                return undo(p, PlaceStep::input_changed, 0);
            }
            int back = errno;
            PlaceResult result = drop_exchanged_name(p, {PlaceStep::changed_when_placed, back, {}});
            if (result.input_at.empty())
                locate_input(p, result);
            return result;
        }
        return drop_exchanged_name(p, carry_access(p, after));
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return undo(p, PlaceStep::placing_failed, errno);
#endif
    // No exchange here (NFS, older kernels): a rename that replaces the name,
    // whose file is kept under the backup name.
    if (!name_reaches(work.directory, p.target, p.input))
        return undo(p, PlaceStep::input_changed, 0);
    if (::renameat(work.directory, work.hidden_name.c_str(), work.directory, p.target.c_str()) != 0)
        return undo(p, PlaceStep::placing_failed, errno);
    disarm(work);
    work.hidden_name.clear();
    return checked_after_rename(p);
}

// Times a backup name of a series found taken is moved on: a race with
// runs on the same series takes one each, so many more mean a flood.
constexpr int series_tries = 1000;

// After `error` from making the backup: true when the name was taken by
// another file and the series gives the next one, now in `p`.
bool next_in_series(Placing& p, int error, int& tries)
{
    if (error != EEXIST || p.series.next == nullptr || ++tries > series_tries ||
        name_reaches(p.work.directory, p.backup, p.input))
        return false;
    p.backup_path = p.series.next(p.series.first, p.backup_path, p.series.highest);
    std::string directory;
    split_path(p.backup_path, directory, p.backup);
    return true;
}

PlaceResult placed_by_renames(Placing& p, const InputState& before)
{
    WorkFile& work = p.work;
    int renamed = rename_no_replace(work.directory, p.target, p.backup);
    for (int tries = 0; next_in_series(p, renamed, tries);)
        renamed = rename_no_replace(work.directory, p.target, p.backup);
    if (int error = renamed)
        return {error == EEXIST ? PlaceStep::backup_taken : PlaceStep::backup_failed, error, {}};
    // The rename moves only the input's change time.
    bool unchanged = read_state(p.input_fd, p.state) && same_text(p.state.status, before.status) &&
                     same_access(p.state, before) && name_reaches(work.directory, p.backup, p.input);
    int error = unchanged ? give_access(work.fd, p.state, p.whole_access) : 0;
    if (unchanged && error == 0) {
        error = work.hidden_name.empty() ? link_descriptor(work.fd, work.directory, p.target.c_str())
                                         : rename_no_replace(work.directory, work.hidden_name, p.target);
        if (error == 0) {
            disarm(work);
            work.hidden_name.clear();
            return checked_after_rename(p);
        }
    }
    bool back = rename_no_replace(work.directory, p.backup, p.target) == 0;
    PlaceStep step = !unchanged ? PlaceStep::input_changed : PlaceStep::placing_failed;
    if (back)
        return {step, error, {}};
    PlaceResult result{PlaceStep::input_left_at_backup, error, {}};
    locate_input(p, result);
    return result;
}

PlaceResult place(Placing& p)
{
    WorkFile& work = p.work;
    // The input as it was read, whether looked at through the descriptor
    // (a change by any name) or through its name (a file put in its place).
    InputState before;
    FileIdentity now;
    if (!read_state(p.input_fd, before))
        return {PlaceStep::placing_failed, errno, {}};
    fill_identity(before.status, now);
    if (!same_file_unchanged(now, p.input))
        return {PlaceStep::input_changed, 0, {}};
    struct stat named;
    if (::fstatat(work.directory, p.target.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return {PlaceStep::input_changed, 0, {}};
    FileIdentity named_identity;
    fill_identity(named, named_identity);
    if (!same_file_unchanged(named_identity, p.input))
        return {PlaceStep::input_changed, 0, {}};
    if (::fstat(work.fd, &p.written) != 0)
        return {PlaceStep::placing_failed, errno, {}};
    if (!work.hidden_name.empty() && !name_reaches(work.directory, work.hidden_name, p.written))
        return {PlaceStep::work_replaced, 0, {}};

    // In a directory that ignores case (ext4 with casefold, vfat), the
    // backup name of x.sav is x.sav itself, which a file of one link shows:
    // it is no backup, and taking it for one would lose the input. Only
    // where the input's own name still reaches it: a file of one link under
    // the backup name alone is the input placed by another run meanwhile,
    // which the steps below say as a change.
    if (before.status.st_nlink < 2 && name_reaches(work.directory, p.backup, p.input) &&
        name_reaches(work.directory, p.target, p.input))
        return {PlaceStep::input_is_backup, 0, {}};

    int error = link_input(p.input_fd, work.directory, p.target, p.backup);
    for (int tries = 0; next_in_series(p, error, tries);)
        error = link_input(p.input_fd, work.directory, p.target, p.backup);
    // A backup name that is already the input's (left by a run that ended
    // right after making it) is as good as a new one. Without locks it may
    // be the link of another run at work on the same log now, whose placing
    // would go wrong under this one's: then the first to make it places.
    if (error == EEXIST && (work.unlocked || !name_reaches(work.directory, p.backup, p.input)))
        return {PlaceStep::backup_taken, error, {}};
    if (error != 0 && error != EEXIST)
        return links_unusable(error) ? placed_by_renames(p, before) : PlaceResult{PlaceStep::backup_failed, error, {}};
    p.made_backup = error == 0;
    // The input right after its backup link, as it was at the last look but
    // for its change time, which the link moves: what the comparison after
    // the exchange holds it to.
    if (!read_state(p.input_fd, p.state))
        return undo(p, PlaceStep::placing_failed, errno);
    if (!same_text(p.state.status, before.status) || !same_access(p.state, before))
        return undo(p, PlaceStep::input_changed, 0);
    // The directory is seen to hold the input: the filtered text may now be
    // opened to whom the input is.
    // The work file as the first check before placing saw it: this process
    // alone has written it, and no one else gave it owner or mode.
    if (int failed = give_access(work.fd, p.state, p.whole_access, &p.written))
        return undo(p, PlaceStep::placing_failed, failed);
    return placed_by_exchange(p);
}

}  // namespace

int open_run_directory(const std::string& target, WorkFile& work)
{
    std::string name;
    split_path(target, work.directory_path, name);
#if defined(O_PATH)
    // Enough to make, name and look up files in it, also in a directory that
    // can be written but not read.
    work.directory = ::open(work.directory_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    work.directory = ::open(work.directory_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
    return work.directory >= 0 ? 0 : errno;
}

int create_work_file(const std::string& target, int model, WorkFile& work, CreateNotes& notes)
{
    catch_interrupts();
    struct stat source;
    if (::fstat(model, &source) != 0)
        return errno;
    if (work.directory < 0) {
        if (int error = open_run_directory(target, work))
            return error;
    }
    // Held only where the file gets a name the handler must remove: an
    // unnamed file leaves nothing behind whenever the process ends.
    std::optional<SignalsHeld> held;
    int fd = -1;
#if defined(O_TMPFILE)
    // Unnamed: nothing of it outlives the process until it is placed. Not
    // O_EXCL, which would keep it from ever getting a name. Where it could
    // be given a name neither by descriptor nor through /proc, it is no use.
    fd = ::openat(work.directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0 && !proc_available() && ::geteuid() != 0) {
        ::close(fd);
        fd = -1;
        errno = EOPNOTSUPP;
    }
    if (fd < 0 && errno != EOPNOTSUPP && errno != ENOTSUP && errno != EISDIR && errno != EINVAL) {
        int error = errno;
        close_work(work);
        return error;
    }
#endif
    if (fd >= 0) {
        work.fd = fd;
    } else {
        // A fresh hidden name, never one that exists, never through a link.
        held.emplace();
        for (int attempt = 0; attempt < hidden_name_tries && work.fd < 0; ++attempt) {
            std::string hidden = random_hidden_name();
            fd = ::openat(work.directory, hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0) {
                int error = errno;
                close_work(work);
                return error;
            }
            work.fd = fd;
            work.hidden_name = hidden;
            arm(work);
        }
        if (work.fd < 0) {
            close_work(work);
            return EEXIST;
        }
    }
    if (int error = copy_ownership(work.fd, model, source, notes)) {
        remove_work_name(work);
        close_work(work);
        return error;
    }
    return 0;
}

void start_write_back(int fd, std::uint64_t offset, std::uint64_t length)
{
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    // Only a request: a failure here is met again, and said, by the sync.
    if (syncs)
        ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)offset;
    (void)length;
#endif
}

int stamp_work_file(WorkFile& work, const FileIdentity& input)
{
    struct timespec times[2] = {timespec_of(input.accessed), timespec_of(input.modified)};
    if (::futimens(work.fd, times) != 0)
        return errno;
    start_write_back(work.fd, 0, 0);
    return 0;
}

int sync_work_file(WorkFile& work)
{
    if (!syncs)
        return 0;
    // fsync, not fdatasync: the times must reach the disk with the data.
    return ::fsync(work.fd) == 0 ? 0 : errno;
}

int seal_work_file(WorkFile& work, const FileIdentity& input)
{
    if (int error = stamp_work_file(work, input))
        return error;
    return sync_work_file(work);
}

PlaceResult place_work_file(WorkFile& work, const std::string& target, const std::string& backup, int input_fd,
                            const FileIdentity& input, bool sync_names_now, BackupSeries series)
{
    SignalsHeld held;
    std::string directory;
    std::string target_name;
    std::string backup_name;
    split_path(target, directory, target_name);
    split_path(backup, directory, backup_name);
    Placing placing{work, target_name, backup_name, backup, series, input_fd, input, {}, false, {}, true, {}};
    PlaceResult result = place(placing);
    result.backup = placing.backup_path;
    // The lock goes with it; the backup is a name of the file, not this.
    ::close(input_fd);
    remove_work_name(work);
    bool placed = names_changed(result.step);
    if (placed && !sync_names_now)
        return result;
    if (placed) {
        if (int error = sync_names(work))
            result = {PlaceStep::not_synced, error, {}};
    }
    close_work(work);
    return result;
}

int list_directory(const WorkFile& work, std::vector<std::string>& names)
{
    // The run's directory may be open for lookups only (O_PATH): it is
    // opened once more, for reading, through itself.
    int fd = ::openat(work.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        int error = errno;
        ::close(fd);
        return error;
    }
    // errno is cleared before each read: the end of the listing and a
    // failure differ only by it, and the names kept between reads may
    // touch it.
    for (;;) {
        errno = 0;
        const struct dirent* entry = ::readdir(listing);
        if (entry == nullptr)
            break;
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    int error = errno;
    ::closedir(listing);
    return error;
}

bool same_directory(const WorkFile& a, const WorkFile& b)
{
    struct stat first;
    struct stat second;
    return a.directory >= 0 && b.directory >= 0 && ::fstat(a.directory, &first) == 0 &&
           ::fstat(b.directory, &second) == 0 && same_inode(first, second);
}

std::size_t work_files_held_at_once()
{
    return armed_slots;
}

int finish_placing(WorkFile& work, bool sync_now)
{
    int error = sync_now ? sync_names(work) : 0;
    close_work(work);
    return error;
}

int discard_work_file(WorkFile& work)
{
    // A run whose files went to the window, or were never made, has nothing.
    if (work.fd < 0 && work.directory < 0)
        return 0;
    SignalsHeld held;
    int error = work.fd >= 0 ? remove_work_name(work) : 0;
    close_work(work);
    return error;
}

void catch_ending_signals()
{
    catch_interrupts();
}

void set_interrupt_line(std::string_view line)
{
    int shown = interrupt_line_shown.load();
    int next = shown == 0 ? 1 : 0;
    // The driver keeps its line well within the buffer; a longer one would
    // be cut rather than overrun it.
    std::size_t length = std::min(line.size(), interrupt_line_size);
    std::memcpy(interrupt_lines[next], line.data(), length);
    interrupt_line_lengths[next] = length;
    interrupt_line_shown.store(length == 0 ? -1 : next);
}

void hold_ending_signals()
{
    begin_hold();
}

void release_ending_signals()
{
    end_hold();
}

void hold_interrupts()
{
    begin_hold();
}

void release_interrupts()
{
    end_hold();
}

void remove_work_files_left()
{
    SignalsHeld held;
    remove_armed();
}

void hold_interrupts_in_this_thread()
{
    sigset_t held = interrupt_set();
    ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

}  // namespace teko::platform
