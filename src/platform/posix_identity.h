// What the POSIX sources share about a file's status: one reading of it into
// a FileIdentity.
#pragma once

#include <sys/stat.h>

#include "platform/platform.h"

namespace teko::platform {

inline std::int64_t nanoseconds(const struct timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The time that `nanoseconds` counted, as the system holds it. Before 1970 the
// count is negative, and its fraction must still be a positive count of
// nanoseconds after a second taken off, or the system refuses the time.
inline struct timespec timespec_of(std::int64_t count)
{
    std::int64_t seconds = count / 1000000000;
    std::int64_t fraction = count % 1000000000;
    if (fraction < 0) {
        fraction += 1000000000;
        --seconds;
    }
    struct timespec time {};
    time.tv_sec = static_cast<time_t>(seconds);
    time.tv_nsec = static_cast<long>(fraction);
    return time;
}

inline void fill_identity(const struct stat& status, FileIdentity& identity)
{
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.file = static_cast<std::uint64_t>(status.st_ino);
    identity.size = static_cast<std::uint64_t>(status.st_size);
    identity.modified = nanoseconds(status.st_mtim);
    identity.changed = nanoseconds(status.st_ctim);
    identity.accessed = nanoseconds(status.st_atim);
}

}  // namespace teko::platform
