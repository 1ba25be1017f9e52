// What the POSIX sources share about a file's status: one reading of it into
// a FileIdentity.
#pragma once

#include <sys/stat.h>

#include "platform/platform.h"

namespace teko::platform {

inline FileTime file_time(const struct timespec& time)
{
    return {static_cast<std::int64_t>(time.tv_sec), static_cast<std::uint32_t>(time.tv_nsec)};
}

// The time as the system takes it back. Before 1970 the seconds are
// negative and the nanoseconds still count forward from them, as the system
// gives and takes them.
inline struct timespec timespec_of(const FileTime& time)
{
    struct timespec given {};
    given.tv_sec = static_cast<time_t>(time.seconds);
    given.tv_nsec = static_cast<long>(time.nanoseconds);
    return given;
}

inline void fill_identity(const struct stat& status, FileIdentity& identity)
{
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.file = static_cast<std::uint64_t>(status.st_ino);
    identity.size = static_cast<std::uint64_t>(status.st_size);
    identity.modified = file_time(status.st_mtim);
    identity.changed = file_time(status.st_ctim);
    identity.accessed = file_time(status.st_atim);
}

}  // namespace teko::platform
