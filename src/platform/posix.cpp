// The platform layer on Linux and other POSIX systems.
#include "platform/platform.h"
#include "platform/posix_identity.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <limits>
#if defined(__linux__)
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#endif
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace teko::platform {

namespace {

bool output_closed = false;

// Sets the status flags of `fd` to those it was opened with, less
// O_NONBLOCK: the open's own flags are what it has, so they need not be
// asked for. Returns 0, or the errno of the failure.
int clear_nonblocking(int fd, int opened_with)
{
    return ::fcntl(fd, F_SETFL, opened_with & ~O_NONBLOCK) == -1 ? errno : 0;
}

int fail_closing(int fd, int error)
{
    ::close(fd);
    errno = error;
    return -1;
}

// Opens without blocking (a FIFO with no writer would hang the run), then
// insists on a regular file and restores blocking reads.
int open_regular(const char* path, int flags, int directory = AT_FDCWD)
{
    int fd = -1;
    int opened_with = flags | O_NONBLOCK;
#if defined(O_NOATIME)
    // Reading leaves the access time alone, so the new file can be given the
    // one the input had; only the owner (or root) may ask for that.
    fd = ::openat(directory, path, opened_with | O_NOATIME | O_CLOEXEC);
    if (fd >= 0)
        opened_with |= O_NOATIME;
    else if (errno == EPERM)
#endif
        fd = ::openat(directory, path, opened_with | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return fail_closing(fd, errno);
    if (!S_ISREG(status.st_mode))
        return fail_closing(fd, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    if (int error = clear_nonblocking(fd, opened_with))
        return fail_closing(fd, error);
    return fd;
}

bool equal_ignoring_ascii_case(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return *a == *b;
}

// The path with every link resolved, or "" when it cannot be.
std::string resolved(const std::string& path)
{
    char* full = ::realpath(path.c_str(), nullptr);
    if (full == nullptr)
        return {};
    std::string result = full;
    std::free(full);
    return result;
}

bool is_executable_file(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// One converter each way, opened on first use and kept for the run. Where
// the system has no CP932 the handle is invalid and every conversion fails.
iconv_t cp932_converter(bool to_utf8)
{
    static iconv_t from_cp932 = ::iconv_open("UTF-8", "CP932");
    static iconv_t to_cp932 = ::iconv_open("CP932", "UTF-8");
    return to_utf8 ? from_cp932 : to_cp932;
}

// Converts as much of `in` as the converter takes; returns the bytes taken.
std::size_t convert(iconv_t converter, std::string_view in, char* out, std::size_t room, std::size_t& written)
{
    written = 0;
    if (converter == reinterpret_cast<iconv_t>(-1))
        return 0;
    char* in_bytes = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    char* out_bytes = out;
    std::size_t out_left = room;
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    // Stops before a byte sequence it does not know or that the end cuts;
    // what it took is whole characters.
    ::iconv(converter, &in_bytes, &in_left, &out_bytes, &out_left);
    written = room - out_left;
    return in.size() - in_left;
}

}  // namespace

std::vector<std::string> program_arguments(int argument_count, char** arguments)
{
    return std::vector<std::string>(arguments, arguments + argument_count);
}

std::vector<std::string> expand_names(const std::vector<std::string>& names)
{
    return names;
}

std::string user_pattern_file()
{
    // A relative XDG_CONFIG_HOME would make the file depend on the current
    // directory, so it is ignored, as the base directory rules say.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/teko/teko.cfg";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.config/teko/teko.cfg";
    return {};
}

Ownership ownership_of(int fd)
{
    struct stat status;
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid())
        return Ownership::other_owner;
    return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? Ownership::writable_by_others : Ownership::own;
}

void prepare_standard_streams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd == STDOUT_FILENO)
            output_closed = true;
        // open takes the lowest free descriptor, which is this one.
        int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd)
            ::close(opened);
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool output_was_closed()
{
    return output_closed;
}

std::string own_executable_path(const std::string& argument_0)
{
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            break;
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
    // Without /proc the program is found as the shell found it. Never the
    // current directory by default: its ".cfg" is nobody's pattern file.
    if (argument_0.empty())
        return {};
    if (argument_0.find('/') != std::string::npos)
        return resolved(argument_0);
    const char* search = std::getenv("PATH");
    std::string directories = search != nullptr ? search : "";
    std::size_t at = 0;
    while (at <= directories.size()) {
        std::size_t end = directories.find(':', at);
        if (end == std::string::npos)
            end = directories.size();
        std::string directory = directories.substr(at, end - at);
        if (!directory.empty()) {
            std::string candidate = directory + "/" + argument_0;
            if (is_executable_file(candidate))
                return resolved(candidate);
        }
        at = end + 1;
    }
    return {};
}

std::string final_target(const std::string& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return path;
    return resolved(path);
}

bool is_path_separator(char c)
{
    return c == '/';
}

bool same_name(std::string_view a, std::string_view b)
{
    return a == b;
}

int open_regular_for_reading(const std::string& path)
{
    return open_regular(path.c_str(), O_RDONLY);
}

int open_input(const std::string& path)
{
    int fd = open_regular(path.c_str(), O_RDONLY);
    return fd >= 0 ? fd : -errno;
}

int open_input_in(const WorkFile& work, const std::string& path)
{
    if (work.directory < 0)
        return open_input(path);
    std::string name(file_part(path));
    int fd = open_regular(name.c_str(), O_RDONLY | O_NOFOLLOW, work.directory);
    return fd >= 0 ? fd : -errno;
}

bool entry_identity(const WorkFile& work, const std::string& path, FileIdentity& identity)
{
    if (work.directory < 0)
        return path_identity(path.c_str(), identity);
    struct stat status;
    if (::fstatat(work.directory, std::string(file_part(path)).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    fill_identity(status, identity);
    return true;
}

int duplicate(int fd)
{
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return copy >= 0 ? copy : -errno;
}

namespace {

// Errors of a lock call that mean the file system has no locks of that kind
// (NFS without its lock service, some FUSE file systems; NFS gives EBADF for
// a flock of a file open only to read, since it makes one of a POSIX write
// lock; a kernel without locks of the open file, EINVAL).
bool locks_unavailable(int error)
{
    return error == EBADF || error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL;
}

// Sees a POSIX (fcntl, lockf) lock that another program holds on the file,
// which flock does not see on Linux, and holds a read lock of its own so that
// none can be taken to write it while the run goes on. A lock of the open
// file, where the system has those, so that it holds through the duplicate
// the run keeps, as the flock does; elsewhere it only looks, since a
// process's POSIX lock goes with the first of its descriptors closed.
// Returns 0, EWOULDBLOCK, ENOLCK where there are no such locks, or the error.
int hold_posix_lock(int fd)
{
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
#if defined(F_OFD_GETLK)
    const int look = F_OFD_GETLK;
#else
    const int look = F_GETLK;
#endif
    if (::fcntl(fd, look, &range) != 0)
        return locks_unavailable(errno) ? ENOLCK : errno;
    if (range.l_type != F_UNLCK)
        return EWOULDBLOCK;
#if defined(F_OFD_SETLK)
    range = {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
        if (errno == EAGAIN || errno == EACCES)
            return EWOULDBLOCK;
        return locks_unavailable(errno) ? ENOLCK : errno;
    }
#endif
    return 0;
}

}  // namespace

int lock_input(int fd)
{
    // flock, not fcntl, against another TEKO: the lock belongs to the open
    // file, so it holds through the duplicate the run keeps, and another
    // descriptor of this process on the same file does not quietly share it.
    int flocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno == EAGAIN ? EWOULDBLOCK : errno;
    if (flocked != 0 && !locks_unavailable(flocked))
        return flocked;
    int posix = hold_posix_lock(fd);
    if (posix != 0 && posix != ENOLCK)
        return posix;
    // Either lock keeps a second TEKO off, since each takes both. Without
    // any, the checks before placing still keep a second run from replacing
    // the first one's result.
    return flocked == 0 || posix == 0 ? 0 : ENOLCK;
}

bool file_identity(int fd, FileIdentity& identity)
{
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return false;
    fill_identity(status, identity);
    return true;
}

bool path_identity(const char* path, FileIdentity& identity)
{
    struct stat status;
    if (::stat(path, &status) != 0)
        return false;
    fill_identity(status, identity);
    return true;
}

long read_some(int fd, void* buffer, std::size_t size)
{
    for (;;) {
        ssize_t count = ::read(fd, buffer, size);
        if (count >= 0)
            return static_cast<long>(count);
        if (errno != EINTR)
            return -errno;
    }
}

long read_at(int fd, std::uint64_t offset, void* buffer, std::size_t size)
{
    for (;;) {
        ssize_t count = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (count >= 0)
            return static_cast<long>(count);
        if (errno != EINTR)
            return -errno;
    }
}

long write_some(int fd, const void* data, std::size_t size)
{
    for (;;) {
        ssize_t count = ::write(fd, data, size);
        if (count >= 0)
            return static_cast<long>(count);
        if (errno != EINTR)
            return -errno;
    }
}

int close_file(int fd)
{
    return ::close(fd) == 0 ? 0 : errno;
}

std::size_t open_file_limit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return static_cast<std::size_t>(-1);
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t free_descriptors(std::size_t wanted)
{
    // A new descriptor is the lowest free one, so the free ones counted from
    // 0 are those the next opens get; the search stops once enough are seen,
    // and the limit may be far above the descriptors any process holds.
    std::size_t limit = std::min<std::size_t>(open_file_limit(), std::numeric_limits<int>::max());
    std::size_t found = 0;
    for (std::size_t fd = 0; fd < limit && found < wanted; ++fd)
        if (::fcntl(static_cast<int>(fd), F_GETFD) == -1 && errno == EBADF)
            ++found;
    return found;
}

bool out_of_descriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

namespace {

// The first bytes of a small file of the system's, or nothing.
std::string system_file_text(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char text[4096];
    long got = read_some(fd, text, sizeof text);
    ::close(fd);
    return got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
}

}  // namespace

unsigned processors_in_quota(std::string_view cpu_max)
{
    unsigned long long quota = 0;
    unsigned long long period = 0;
    const char* end = cpu_max.data() + cpu_max.size();
    auto [after_quota, quota_error] = std::from_chars(cpu_max.data(), end, quota);
    if (quota_error != std::errc{} || after_quota == end || *after_quota != ' ')
        return 0;
    auto [after_period, period_error] = std::from_chars(after_quota + 1, end, period);
    if (period_error != std::errc{} || period == 0)
        return 0;
    unsigned long long whole = (quota + period - 1) / period;
    return whole < 1 ? 1 : whole > 0xFFFF ? 0xFFFF : static_cast<unsigned>(whole);
}

unsigned usable_processors()
{
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    unsigned count = online > 0 ? static_cast<unsigned>(online) : 1;
#if defined(__linux__)
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        count = static_cast<unsigned>(CPU_COUNT(&allowed));
    // A cgroup's quota holds for the whole tree below it, so the group's
    // own and every one above it count (cgroup v2: "0::/path").
    std::string groups = system_file_text("/proc/self/cgroup");
    std::size_t line = groups.rfind("0::", 0) == 0 ? 0 : groups.find("\n0::");
    if (line != std::string::npos) {
        std::size_t from = groups.find("::", line) + 2;
        std::string group = groups.substr(from, groups.find('\n', from) - from);
        while (!group.empty() && group[0] == '/') {
            unsigned quota = processors_in_quota(system_file_text("/sys/fs/cgroup" + group + "/cpu.max"));
            if (quota != 0 && quota < count)
                count = quota;
            if (group == "/")
                break;
            std::size_t slash = group.rfind('/');
            group.resize(slash == 0 ? 1 : slash);
        }
    }
#endif
    return count > 0 ? count : 1;
}

std::string match_name_ignoring_case(const std::string& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) == 0)
        return path;
    std::size_t slash = path.find_last_of('/');
    std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* entries = ::opendir(directory.c_str());
    if (entries == nullptr)
        return path;
    // When several names differ only in case, the smallest is taken so the
    // choice does not depend on the order of the directory.
    std::string found;
    while (const dirent* entry = ::readdir(entries)) {
        if (equal_ignoring_ascii_case(entry->d_name, name.c_str()) &&
            (found.empty() || std::strcmp(entry->d_name, found.c_str()) < 0))
            found = entry->d_name;
    }
    ::closedir(entries);
    if (found.empty())
        return path;
    return slash == std::string::npos ? found : directory + found;
}

std::string resolved_path(const std::string& path)
{
    std::string full = resolved(path);
    return full.empty() ? path : full;
}

int console_descriptor()
{
    return STDOUT_FILENO;
}

int error_descriptor()
{
    return STDERR_FILENO;
}

int input_descriptor()
{
    return STDIN_FILENO;
}

int raw_output_descriptor()
{
    return STDOUT_FILENO;
}

int check_directory_writable(const std::string& path)
{
    return ::access(path.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

Protection protection_of(int fd)
{
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
    // The kernel reads and writes an int, whatever the request's type says.
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        return Protection::none;  // a file system without these flags
    if ((flags & FS_IMMUTABLE_FL) != 0)
        return Protection::immutable;
    if ((flags & FS_APPEND_FL) != 0)
        return Protection::append_only;
#else
    (void)fd;
#endif
    return Protection::none;
}

Protection directory_protection(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Protection::none;  // what cannot be opened fails the run later, with its reason
    Protection protection = protection_of(fd);
    ::close(fd);
    return protection;
}

bool sticky_keeps_name(int fd, const std::string& path)
{
    struct stat directory;
    struct stat file;
    // The file's owner matters only in a sticky directory: most are not.
    if (::stat(path.c_str(), &directory) != 0 || (directory.st_mode & S_ISVTX) == 0)
        return false;  // what cannot be looked at fails the run later, with its reason
    if (::fstat(fd, &file) != 0)
        return false;
    uid_t user = ::geteuid();
    if (user == file.st_uid || user == directory.st_uid)
        return false;
#if defined(__linux__)
    // The capability the kernel asks of others, whoever the user is.
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) == 0)
        return (data[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) == 0;
#endif
    return user != 0;
}

bool is_terminal(int fd)
{
    return ::isatty(fd) == 1;
}

bool console_wants_utf8(int)
{
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return console_wants_utf8_for_locale(value);
    }
    return true;
}

std::size_t cp932_to_utf8(std::string_view bytes, char* out, std::size_t& written)
{
    return convert(cp932_converter(true), bytes, out, 3 * bytes.size(), written);
}

bool utf8_to_cp932(std::string_view text, std::string& out)
{
    // CP932 never takes more bytes than UTF-8 for the same character.
    std::string converted(text.size(), '\0');
    std::size_t written = 0;
    if (convert(cp932_converter(false), text, converted.data(), converted.size(), written) != text.size())
        return false;
    converted.resize(written);
    // The converter also gives a near form for some characters CP932 lacks
    // (0x5C for U+00A5, nothing for tag characters); only a form that reads
    // back as the text itself is one, as on Windows.
    std::string back(3 * converted.size(), '\0');
    std::size_t back_length = 0;
    if (convert(cp932_converter(true), converted, back.data(), back.size(), back_length) != converted.size() ||
        std::string_view(back.data(), back_length) != text)
        return false;
    out += converted;
    return true;
}

std::size_t utf8_character_to_cp932(std::string_view character, char* out)
{
    char converted[8];
    std::size_t written = 0;
    if (convert(cp932_converter(false), character, converted, sizeof converted, written) != character.size() ||
        written == 0 || written > 2)
        return 0;
    // Only a form that reads back as the character, as in utf8_to_cp932.
    char back[8];
    std::size_t back_length = 0;
    if (convert(cp932_converter(true), std::string_view(converted, written), back, sizeof back, back_length) !=
            written ||
        std::string_view(back, back_length) != character)
        return 0;
    std::memcpy(out, converted, written);
    return written;
}

std::string error_text(int error)
{
    return std::strerror(error);
}

}  // namespace teko::platform
