// Loaded into the program under test with LD_PRELOAD: makes one allocation
// fail, as when memory runs out at that moment.
//   TEKO_SHIM_MALLOC_FAILS=n,size  the n-th malloc of at least size bytes returns null (ENOMEM)
// A library apart from the call shim: it takes the place of malloc itself,
// which a sanitized program's allocator must keep, so no sanitized program
// loads it.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {

// The C library's own allocator, reached without a lookup: a lookup may
// itself allocate. getenv and strtol allocate nothing.
void* __libc_malloc(std::size_t size);

void* malloc(std::size_t size)
{
    static std::atomic<long> counted{0};
    static std::atomic<long> fail_at{-1};
    static std::size_t at_least = 0;
    if (fail_at.load() < 0) {
        long at = 0;
        if (const char* setting = std::getenv("TEKO_SHIM_MALLOC_FAILS")) {
            char* rest = nullptr;
            at = std::strtol(setting, &rest, 10);
            if (rest != nullptr && *rest == ',')
                at_least = std::strtoul(rest + 1, nullptr, 10);
        }
        fail_at.store(at);
    }
    if (fail_at.load() > 0 && size >= at_least && ++counted == fail_at.load()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

}  // extern "C"
