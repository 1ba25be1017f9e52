// What the fuzz targets share: a failed rule aborts with its name, so the
// fuzzer keeps the input that broke it, and block sizes taken from the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace teko::fuzz {

inline void check(bool holds, const char* rule)
{
    if (!holds) {
        std::fprintf(stderr, "rule broken: %s\n", rule);
        std::abort();
    }
}

// A block size from one byte: every small size, where a record straddles many
// refills; sizes beyond any input the fuzzer makes, which behave alike; and,
// rarely since it is slow to allocate, the size the program uses on files.
inline std::size_t block_size_from(std::uint8_t byte, std::size_t program_size)
{
    if (byte == 0xFF)
        return program_size;
    return byte < 0xF0 ? std::size_t{byte} + 1 : 8192;
}

}  // namespace teko::fuzz
