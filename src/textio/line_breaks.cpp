// The line-feed bit map, built with SSE2 where the compiler targets it. An
// AVX2 variant chosen at run time measured no faster, so there is none.
#include "textio/line_breaks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace teko {

void map_line_breaks(const unsigned char* bytes, std::size_t size, std::uint64_t* words)
{
    for (std::size_t at = 0; at < size; at += 64) {
        std::uint64_t word = 0;
#if defined(__SSE2__)
        const __m128i lf = _mm_set1_epi8(static_cast<char>(line_feed));
        for (int part = 0; part < 4; ++part) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 16 * part));
            word |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf))))
                    << (16 * part);
        }
#else
        for (unsigned bit = 0; bit < 64; ++bit)
            word |= static_cast<std::uint64_t>(bytes[at + bit] == line_feed) << bit;
#endif
        if (size - at < 64)
            word &= (std::uint64_t{1} << (size - at)) - 1;
        words[at / 64] = word;
    }
}

}  // namespace teko
