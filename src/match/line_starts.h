// A set of line beginnings and the test whether a line begins with one of
// them, cheap however many there are: a few short ones are compared whole;
// among more, most lines are told apart by their first byte or a hash of
// their first two to four, the rest by a search among the beginnings that
// share their first two.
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
    // The beginnings, none of them empty; once indexed, in byte order and
    // none that begins with another (it would add nothing): a line begins
    // with one of them exactly when it begins with the last one that sorts
    // before it or equals it.
    std::vector<std::string> sorted;
    // The first eight bytes of each, as a number whose order is theirs
    // (first byte highest, zeros after a shorter one), compared before the
    // bytes themselves: a thousand beginnings searched by their bytes alone
    // counted 5% more instructions.
    std::vector<std::uint64_t> keys;
    // The first byte of some beginning, which the filter loop tests before
    // anything else (without it, the log with a prompt every 24 lines
    // counted 44% more instructions), and a one-byte beginning.
    bool first_byte[256] = {};
    bool single_byte[256] = {};
    // One bit for each first two bytes (first byte high) of a longer
    // beginning, the count of bits in the words before each word, and for
    // the n-th pair present, where its beginnings start in `sorted`. With a
    // thousand beginnings, searching all of them in place of the pair's
    // counted 6% more instructions.
    std::uint64_t pairs[65536 / 64] = {};
    std::uint32_t pairs_before[65536 / 64] = {};
    std::vector<std::size_t> pair_start;
    // One bit for a hash of each beginning of two or three bytes and of the
    // first four bytes of each longer one, all in one table: a line is let
    // through to the search only when the hash of its first two, three or
    // four bytes is marked. Most lines that share first bytes with a
    // beginning share none of these, and the test stays in one table the
    // cache can hold: a thousand beginnings counted 36% more instructions
    // without it.
    std::uint64_t hashes[65536 / 64] = {};
    // A set of up to four beginnings of up to eight bytes each, the usual
    // pattern file, is tried whole, each by one comparison of keys (see
    // key_of), without the index: `few` is how many, 0 for any other set.
    // Through the index, the log with every other line a prompt counted 45%
    // more instructions, the one with a prompt every 24 lines 8% more.
    std::size_t few = 0;
    std::uint64_t few_keys[4] = {};
    std::uint64_t few_masks[4] = {};   // the key's bits that the beginning fills
    std::size_t few_lengths[4] = {};
};

// Adds `text` (not empty) to the set; the set is not to be tested until
// index_line_starts has run.
void add_line_start(LineStarts& starts, std::string_view text);

// Builds the index of the set once every beginning is in.
void index_line_starts(LineStarts& starts);


// A text's first `count` bytes (two to four; it has that many) as one
// number, first byte lowest, and the bit of LineStarts::hashes that stands
// for them. Each count has its own hash, so that a line's first three bytes
// are not taken for an entry of four.
inline std::uint32_t first_bytes(const unsigned char* bytes, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t at = 0; at < count; ++at)
        value |= static_cast<std::uint32_t>(bytes[at]) << (8 * at);
    return value;
}

inline unsigned start_hash(std::uint32_t value, std::size_t count)
{
    if (count == 4)
        return (value * 0x85EBCA77u) >> 16;
    return ((value | static_cast<std::uint32_t>(count) << 24) * 0x9E3779B1u) >> 16;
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
// of the set: the test every line gets, cheap enough to make inline. The
// first byte alone is the filter loop's to test, before this; a line it
// did not test is searched for as any other is.
inline bool may_begin_with_line_start(const LineStarts& starts, const unsigned char* line, std::size_t length)
{
    auto marked = [&starts](std::uint32_t value, std::size_t count) {
        unsigned hash = start_hash(value, count);
        return (starts.hashes[hash / 64] >> (hash % 64) & 1) != 0;
    };
    if (length == 0)
        return false;
    if (starts.single_byte[line[0]])
        return true;
    if (length < 2)
        return false;
    // The usual line has four bytes: one load gives all three numbers.
    std::uint32_t four;
    if (length >= 4) {
        std::memcpy(&four, line, sizeof four);
        if constexpr (std::endian::native == std::endian::big)
            four = __builtin_bswap32(four);
    } else {
        four = first_bytes(line, length);
    }
    if (marked(four & 0xFFFFu, 2))
        return true;
    if (length >= 3 && marked(four & 0xFFFFFFu, 3))
        return true;
    return length >= 4 && marked(four, 4);
}

// The search among the beginnings that share the line's first bytes, for a
// line that may_begin_with_line_start let through.
bool search_line_starts(const LineStarts& starts, const unsigned char* line, std::size_t length);

// True when the `length` bytes at `line` begin with one of the set.
inline bool begins_with_line_start(const LineStarts& starts, const unsigned char* line, std::size_t length)
{
    if (starts.few != 0) {
        // An empty line has key 0 and is shorter than every beginning.
        std::uint64_t key = key_of(line, length);
        for (std::size_t at = 0; at < starts.few; ++at)
            if (starts.few_lengths[at] <= length && (key & starts.few_masks[at]) == starts.few_keys[at])
                return true;
        return false;
    }
    return may_begin_with_line_start(starts, line, length) && search_line_starts(starts, line, length);
}

}  // namespace teko
