// The set of line beginnings: kept sorted, with an index by first bytes
// rebuilt after additions, since additions happen only before the input is
// read.
#include "textio/line_starts.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace teko {

namespace {

unsigned pair_of(const unsigned char* bytes)
{
    return static_cast<unsigned>(bytes[0]) << 8 | bytes[1];
}

// A text's first eight bytes, first byte highest, zeros past its end. For
// two texts a < b, key(a) <= key(b): a smaller key means a smaller text.
std::uint64_t key_of(const unsigned char* bytes, std::size_t length)
{
    if (length >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        return word;
    }
    std::uint64_t key = 0;
    for (std::size_t at = 0; at < 8; ++at)
        key = key << 8 | (at < length ? bytes[at] : 0);
    return key;
}

// Beginnings sharing their first two bytes that are tried one by one
// rather than searched for.
constexpr std::size_t linear_search_limit = 4;

// True when the line, whose key is `line_key`, begins with `text`.
bool begins_with(const std::string& text, std::uint64_t text_key, const unsigned char* line, std::size_t length,
                 std::uint64_t line_key)
{
    if (text.size() > length)
        return false;
    if (text.size() <= 8)
        return (line_key ^ text_key) >> (64 - 8 * text.size()) == 0;
    return std::memcmp(line, text.data(), text.size()) == 0;
}

// Set bits of `word`, counted without relying on the processor having an
// instruction for it.
unsigned bits_in(std::uint64_t word)
{
    word -= (word >> 1) & 0x5555555555555555ull;
    word = (word & 0x3333333333333333ull) + ((word >> 2) & 0x3333333333333333ull);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<unsigned>((word * 0x0101010101010101ull) >> 56);
}

}  // namespace

void index_line_starts(LineStarts& starts)
{
    std::memset(starts.pairs, 0, sizeof starts.pairs);
    std::memset(starts.quads, 0, sizeof starts.quads);
    std::memset(starts.short_pairs, 0, sizeof starts.short_pairs);
    starts.pair_start.clear();
    starts.keys.clear();
    for (const std::string& text : starts.sorted)
        starts.keys.push_back(key_of(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    unsigned last = 65536;
    for (std::size_t at = 0; at < starts.sorted.size(); ++at) {
        const std::string& text = starts.sorted[at];
        if (text.size() < 2)
            continue;
        unsigned pair = pair_of(reinterpret_cast<const unsigned char*>(text.data()));
        if (pair != last) {
            starts.pairs[pair / 64] |= std::uint64_t{1} << (pair % 64);
            starts.pair_start.push_back(at);
            last = pair;
        }
        if (text.size() < 4) {
            starts.short_pairs[pair / 64] |= std::uint64_t{1} << (pair % 64);
        } else {
            unsigned quad = quad_of(reinterpret_cast<const unsigned char*>(text.data()));
            starts.quads[quad / 64] |= std::uint64_t{1} << (quad % 64);
        }
    }
    starts.pair_start.push_back(starts.sorted.size());
    std::uint32_t count = 0;
    for (std::size_t word = 0; word < std::size(starts.pairs); ++word) {
        starts.pairs_before[word] = count;
        count += bits_in(starts.pairs[word]);
    }
    std::memset(starts.single_byte, 0, sizeof starts.single_byte);
    for (const std::string& entry : starts.sorted)
        if (entry.size() == 1)
            starts.single_byte[static_cast<unsigned char>(entry[0])] = true;
}

void add_line_start(LineStarts& starts, std::string_view text, bool index)
{
    auto at = std::lower_bound(starts.sorted.begin(), starts.sorted.end(), text,
                               [](const std::string& entry, std::string_view value) { return entry < value; });
    if (at != starts.sorted.end() && *at == text)
        return;
    if (at != starts.sorted.begin() && text.starts_with(*(at - 1)))
        return;
    auto covered = at;
    while (covered != starts.sorted.end() && covered->starts_with(text))
        ++covered;
    at = starts.sorted.erase(at, covered);
    starts.sorted.emplace(at, text);
    if (index)
        index_line_starts(starts);
}

bool begins_with_line_start(const LineStarts& starts, const unsigned char* line, std::size_t length)
{
    if (!may_begin_with_line_start(starts, line, length))
        return false;
    if (starts.single_byte[line[0]])
        return true;
    unsigned pair = pair_of(line);
    std::uint64_t word = starts.pairs[pair / 64];
    std::uint64_t bit = std::uint64_t{1} << (pair % 64);
    std::size_t rank = starts.pairs_before[pair / 64] + bits_in(word & (bit - 1));
    std::uint64_t key = key_of(line, length);
    std::size_t first = starts.pair_start[rank];
    std::size_t last = starts.pair_start[rank + 1];
    // A few are tried in turn; among more, the one that can match is the
    // last that sorts before the line or equals it, and keys decide most
    // steps of the search for it without a look at the bytes.
    if (last - first > linear_search_limit) {
        std::string_view text(reinterpret_cast<const char*>(line), length);
        std::size_t low = first;
        std::size_t high = last;
        while (low < high) {
            std::size_t middle = low + (high - low) / 2;
            std::uint64_t other = starts.keys[middle];
            if (key < other || (key == other && text < std::string_view(starts.sorted[middle])))
                high = middle;
            else
                low = middle + 1;
        }
        if (low == first)
            return false;
        first = low - 1;
        last = low;
    }
    for (std::size_t at = first; at < last; ++at)
        if (begins_with(starts.sorted[at], starts.keys[at], line, length, key))
            return true;
    return false;
}

}  // namespace teko
