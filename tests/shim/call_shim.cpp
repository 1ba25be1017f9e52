// Loaded into the program under test with LD_PRELOAD: makes chosen system
// calls fail or lie, and logs the calls that decide durability, so tests can
// show what the program does when a file system lets it down.
//   TEKO_SHIM_RENAMEAT2_EINVAL=1   renameat2 fails with EINVAL, as on NFS
//   TEKO_SHIM_UNLINK_LIES=a,b      unlink of these names happens, but says EIO
//   TEKO_SHIM_UNLINK_FAILS=a,b     unlink of these existing names fails with EIO
//   TEKO_SHIM_FDATASYNC_FAILS=1    fdatasync fails with EIO
//   TEKO_SHIM_FSYNC_FAILS=1        fsync fails with EIO
//   TEKO_SHIM_LOG=path             one line per fdatasync, fsync, renameat2, link, unlink
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool listed(const char* variable, const char* name)
{
    const char* list = std::getenv(variable);
    if (list == nullptr)
        return false;
    std::string names = std::string(",") + list + ",";
    return names.find("," + std::string(name) + ",") != std::string::npos;
}

std::string fd_path(int fd)
{
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?";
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

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int renameat2(int from_directory, const char* from, int to_directory, const char* to, unsigned flags)
{
    log_call(std::string("renameat2 ") + from + " " + to);
    if (std::getenv("TEKO_SHIM_RENAMEAT2_EINVAL") != nullptr) {
        errno = EINVAL;
        return -1;
    }
    using Renameat2 = int (*)(int, const char*, int, const char*, unsigned);
    return next<Renameat2>("renameat2")(from_directory, from, to_directory, to, flags);
}

int link(const char* from, const char* to)
{
    log_call(std::string("link ") + from + " " + to);
    return next<int (*)(const char*, const char*)>("link")(from, to);
}

int unlink(const char* name)
{
    log_call(std::string("unlink ") + name);
    auto real = next<int (*)(const char*)>("unlink");
    struct stat status;
    if (listed("TEKO_SHIM_UNLINK_FAILS", name) && lstat(name, &status) == 0) {
        errno = EIO;
        return -1;
    }
    if (listed("TEKO_SHIM_UNLINK_LIES", name) && real(name) == 0) {
        errno = EIO;
        return -1;
    }
    return real(name);
}

int fdatasync(int fd)
{
    log_call("fdatasync " + fd_path(fd));
    if (std::getenv("TEKO_SHIM_FDATASYNC_FAILS") != nullptr) {
        errno = EIO;
        return -1;
    }
    return next<int (*)(int)>("fdatasync")(fd);
}

int fsync(int fd)
{
    log_call("fsync " + fd_path(fd));
    if (std::getenv("TEKO_SHIM_FSYNC_FAILS") != nullptr) {
        errno = EIO;
        return -1;
    }
    return next<int (*)(int)>("fsync")(fd);
}

}  // extern "C"
