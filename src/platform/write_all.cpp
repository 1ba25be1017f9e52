// The one loop that writes a whole buffer, over each system's write_some.
#include "platform/platform.h"

#include <cerrno>

namespace teko::platform {

int write_all(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        long count = write_some(fd, bytes, size);
        if (count < 0)
            return static_cast<int>(-count);
        // A write that takes nothing and says no error would loop for ever.
        if (count == 0)
            return EIO;
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
    return 0;
}

}  // namespace teko::platform
