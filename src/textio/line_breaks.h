// The line-feed bit map: one bit for each LF of a block, so that the ends of
// a run of lines are found with a few word loads instead of a scan per line.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace teko {

constexpr unsigned char line_feed = 0x0A;
constexpr unsigned char carriage_return = 0x0D;
constexpr unsigned char end_of_text = 0x1A;

// Bytes a block needs past its end: the map reads whole 64-byte pieces.
constexpr std::size_t line_break_slack = 64;

// Words a map of `size` bytes needs: one per 64 bytes, and one more that a
// search may look at past the last.
constexpr std::size_t line_break_words(std::size_t size)
{
    return size / 64 + 2;
}

// Marks every LF of `size` bytes in `words`, one bit per byte, 64 bytes a
// word; the bits past `size` in the last word are clear. Up to 63 bytes past
// `size` are read.
void map_line_breaks(const unsigned char* bytes, std::size_t size, std::uint64_t* words);

// Offset of the first marked byte in [from, limit), or `limit` when none is.
inline std::size_t find_line_break(const std::uint64_t* words, std::size_t from, std::size_t limit)
{
    if (from >= limit)
        return limit;
    std::size_t index = from / 64;
    std::uint64_t word = words[index] & (~std::uint64_t{0} << (from % 64));
    while (word == 0) {
        if (++index * 64 >= limit)
            return limit;
        word = words[index];
    }
    return std::min(index * 64 + static_cast<std::size_t>(std::countr_zero(word)), limit);
}

// True when one of the `length` bytes at `bytes` is a CR. Sixteen bytes a
// step (eight without SSE2), so up to 15 bytes past `length` are read: for
// bytes in a reader's block, whose slack covers them. Inline: the loop asks
// it of every line that may begin with an entry, and with a thousand
// entries that is most lines (eight bytes a step counted 12% more
// instructions on the benchmark's log with them).
inline bool has_carriage_return(const unsigned char* bytes, std::size_t length)
{
#if defined(__SSE2__)
    const __m128i crs = _mm_set1_epi8(static_cast<char>(carriage_return));
    for (std::size_t at = 0; at < length; at += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, crs)));
        if (length - at < 16)
            hits &= (1u << (length - at)) - 1;
        if (hits != 0)
            return true;
    }
    return false;
#else
    constexpr std::uint64_t ones = 0x0101010101010101u;
    for (std::size_t at = 0; at < length; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, sizeof word);
        if (length - at < 8) {
            // The bytes past the length, in memory order, become 0x01.
            std::uint64_t keep = (std::uint64_t{1} << (8 * (length - at))) - 1;
            if constexpr (std::endian::native == std::endian::big)
                keep = ~(~std::uint64_t{0} >> (8 * (length - at)));
            word = (word & keep) | (~keep & ones);
        }
        // A byte of `differs` is zero where `word` holds a CR.
        std::uint64_t differs = word ^ (ones * carriage_return);
        if (((differs - ones) & ~differs & (ones << 7)) != 0)
            return true;
    }
    return false;
#endif
}

}  // namespace teko
