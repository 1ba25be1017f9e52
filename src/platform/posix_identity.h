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
