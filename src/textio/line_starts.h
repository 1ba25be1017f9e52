// A set of line beginnings and the test whether a line begins with one of
// them, cheap however many there are: most lines are told apart by their
// first two bytes, the rest by a search among the few beginnings that share
// those two.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace teko {

struct LineStarts {
    // The beginnings in byte order, none of them empty, and none that begins
    // with another (it would add nothing): a line begins with one of them
    // exactly when it begins with the last one that sorts before it or
    // equals it.
    std::vector<std::string> sorted;
    // The first eight bytes of each, as a number whose order is theirs
    // (first byte highest, zeros after a shorter one), compared before the
    // bytes themselves.
    std::vector<std::uint64_t> keys;
    bool first_byte[256] = {};         // the first byte of some beginning
    bool single_byte[256] = {};        // a one-byte beginning
    // One bit for each first two bytes (first byte high) of a longer
    // beginning, the count of bits in the words before each word, and for
    // the n-th pair present, where its beginnings start in `sorted`.
    std::uint64_t pairs[65536 / 64] = {};
    std::uint32_t pairs_before[65536 / 64] = {};
    std::vector<std::size_t> pair_start;
    // The pairs that begin a beginning shorter than four bytes, those that
    // are a beginning themselves, and one bit for a hash of each beginning
    // of three bytes; for the rest, one bit for a hash of the first four
    // bytes of each beginning. Most lines that share two bytes with a
    // beginning share no three or four.
    std::uint64_t short_pairs[65536 / 64] = {};
    std::uint64_t whole_pairs[65536 / 64] = {};
    std::uint64_t triples[65536 / 64] = {};
    std::uint64_t quads[65536 / 64] = {};
    // The beginnings of four bytes or more that share their first four lie
    // together in `sorted`; this table finds them by those four bytes
    // (open addressing, a power of two of slots, `end` 0 in an empty one).
    struct QuadGroup {
        std::uint32_t first_four = 0;
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    std::vector<QuadGroup> quad_groups;
    // A set of up to four beginnings of up to eight bytes each, the usual
    // pattern file, is tried whole, each by one comparison of keys (see
    // key_of), without the index: `few` is how many, 0 for any other set.
    std::size_t few = 0;
    std::uint64_t few_keys[4] = {};
    std::uint64_t few_masks[4] = {};   // the key's bits that the beginning fills
    std::size_t few_lengths[4] = {};
};

// Adds `text` (not empty) to the set; with `index` false, the set is not to
// be tested until index_line_starts has run.
void add_line_start(LineStarts& starts, std::string_view text, bool index = true);

// Rebuilds the index of the set after additions made without one.
void index_line_starts(LineStarts& starts);


// A text's first four bytes as one number, and the bit of LineStarts::quads
// that stands for them.
inline std::uint32_t first_four_of(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

inline unsigned quad_of(const unsigned char* bytes)
{
    return (first_four_of(bytes) * 0x9E3779B1u) >> 16;
}

inline unsigned triple_of(const unsigned char* bytes)
{
    std::uint32_t first_three = static_cast<std::uint32_t>(bytes[0]) << 16 |
                                static_cast<std::uint32_t>(bytes[1]) << 8 | bytes[2];
    return (first_three * 0x9E3779B1u) >> 16;
}

// A text's first eight bytes, first byte highest, zeros past its end. For
// two texts a < b, key(a) <= key(b): a smaller key means a smaller text.
inline std::uint64_t key_of(const unsigned char* bytes, std::size_t length)
{
    auto big_endian = [](const unsigned char* at, auto word) {
        std::memcpy(&word, at, sizeof word);
        if constexpr (std::endian::native == std::endian::little)
            word = sizeof word == 8 ? __builtin_bswap64(word) : __builtin_bswap32(word);
        return static_cast<std::uint64_t>(word);
    };
    if (length >= 8)
        return big_endian(bytes, std::uint64_t{});
    // Two loads of four that overlap when the text is shorter than eight:
    // the bytes both hold are the same, so or-ing them costs nothing.
    if (length >= 4)
        return big_endian(bytes, std::uint32_t{}) << 32 |
               big_endian(bytes + length - 4, std::uint32_t{}) << (8 * (8 - length));
    std::uint64_t key = 0;
    for (std::size_t at = 0; at < length; ++at)
        key |= static_cast<std::uint64_t>(bytes[at]) << (56 - 8 * at);
    return key;
}

// False when the line's first bytes already show that it begins with none
// of the set: the test every line gets, cheap enough to make inline.
inline bool may_begin_with_line_start(const LineStarts& starts, const unsigned char* line, std::size_t length)
{
    if (length == 0 || !starts.first_byte[line[0]])
        return false;
    if (starts.single_byte[line[0]])
        return true;
    if (length < 2)
        return false;
    unsigned pair = static_cast<unsigned>(line[0]) << 8 | line[1];
    if ((starts.pairs[pair / 64] >> (pair % 64) & 1) == 0)
        return false;
    if ((starts.short_pairs[pair / 64] >> (pair % 64) & 1) != 0) {
        if ((starts.whole_pairs[pair / 64] >> (pair % 64) & 1) != 0)
            return true;
        if (length >= 3) {
            unsigned triple = triple_of(line);
            if ((starts.triples[triple / 64] >> (triple % 64) & 1) != 0)
                return true;
        }
    }
    if (length < 4)
        return false;
    unsigned quad = quad_of(line);
    return (starts.quads[quad / 64] >> (quad % 64) & 1) != 0;
}

// The search among the beginnings that share the line's first bytes, for a
// line that may_begin_with_line_start let through.
bool search_line_starts(const LineStarts& starts, const unsigned char* line, std::size_t length);

// True when the `length` bytes at `line` begin with one of the set.
inline bool begins_with_line_start(const LineStarts& starts, const unsigned char* line, std::size_t length)
{
    if (starts.few != 0) {
        if (length == 0 || !starts.first_byte[line[0]])
            return false;
        std::uint64_t key = key_of(line, length);
        for (std::size_t at = 0; at < starts.few; ++at)
            if (starts.few_lengths[at] <= length && (key & starts.few_masks[at]) == starts.few_keys[at])
                return true;
        return false;
    }
    return may_begin_with_line_start(starts, line, length) && search_line_starts(starts, line, length);
}

}  // namespace teko
