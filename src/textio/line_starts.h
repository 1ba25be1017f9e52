// A set of line beginnings and the test whether a line begins with one of
// them, cheap however many there are: most lines are told apart by their
// first two bytes, the rest by a search among the few beginnings that share
// those two.
#pragma once

#include <cstddef>
#include <cstdint>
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
    return may_begin_with_line_start(starts, line, length) && search_line_starts(starts, line, length);
}

}  // namespace teko
