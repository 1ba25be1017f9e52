// The set of line beginnings: kept sorted, with an index by first bytes
// rebuilt after additions, since additions happen only before the input is
// read.
#include "match/line_starts.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace teko {

namespace {

unsigned pair_of(const unsigned char* bytes)
{
    return static_cast<unsigned>(bytes[0]) << 8 | bytes[1];
}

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

}  // namespace

void index_line_starts(LineStarts& starts)
{
    // Sorted once here rather than kept in order as they come: a pattern
    // file of thousands of entries would otherwise cost a move of the rest
    // for each. A beginning that begins with the one kept before it adds
    // nothing.
    std::vector<std::string>& sorted = starts.sorted;
    std::sort(sorted.begin(), sorted.end());
    std::size_t kept = 0;
    for (std::size_t at = 0; at < sorted.size(); ++at)
        if (kept == 0 || !sorted[at].starts_with(sorted[kept - 1])) {
            if (kept != at)
                sorted[kept] = std::move(sorted[at]);
            ++kept;
        }
    sorted.resize(kept);
    std::memset(starts.pairs, 0, sizeof starts.pairs);
    std::memset(starts.hashes, 0, sizeof starts.hashes);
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
        std::size_t count = std::min<std::size_t>(text.size(), 4);
        unsigned hash = start_hash(first_bytes(reinterpret_cast<const unsigned char*>(text.data()), count), count);
        starts.hashes[hash / 64] |= std::uint64_t{1} << (hash % 64);
    }
    starts.pair_start.push_back(starts.sorted.size());
    std::uint32_t count = 0;
    for (std::size_t word = 0; word < std::size(starts.pairs); ++word) {
        starts.pairs_before[word] = count;
        count += static_cast<unsigned>(std::popcount(starts.pairs[word]));
    }
    starts.few = 0;
    if (starts.sorted.size() <= std::size(starts.few_keys) &&
        std::all_of(starts.sorted.begin(), starts.sorted.end(), [](const std::string& text) { return text.size() <= 8; })) {
        for (const std::string& text : starts.sorted) {
            starts.few_lengths[starts.few] = text.size();
            starts.few_masks[starts.few] = ~std::uint64_t{0} << (64 - 8 * text.size());
            starts.few_keys[starts.few] = key_of(reinterpret_cast<const unsigned char*>(text.data()), text.size());
            ++starts.few;
        }
    }
    std::memset(starts.single_byte, 0, sizeof starts.single_byte);
    std::memset(starts.first_byte, 0, sizeof starts.first_byte);
    for (const std::string& entry : starts.sorted) {
        starts.first_byte[static_cast<unsigned char>(entry[0])] = true;
        if (entry.size() == 1)
            starts.single_byte[static_cast<unsigned char>(entry[0])] = true;
    }
}

void add_line_start(LineStarts& starts, std::string_view text)
{
    starts.sorted.emplace_back(text);
}

bool search_line_starts(const LineStarts& starts, const unsigned char* line, std::size_t length)
{
    if (starts.single_byte[line[0]])
        return true;
    // The beginnings that can match: those with the line's first two bytes.
    unsigned pair = pair_of(line);
    std::uint64_t bit = std::uint64_t{1} << (pair % 64);
    if ((starts.pairs[pair / 64] & bit) == 0)
        return false;
    std::size_t rank = starts.pairs_before[pair / 64] + static_cast<unsigned>(std::popcount(starts.pairs[pair / 64] & (bit - 1)));
    std::size_t first = starts.pair_start[rank];
    std::size_t last = starts.pair_start[rank + 1];
    // The one that can match is the last that sorts before the line or
    // equals it, and keys decide most steps of the search for it without a
    // look at the bytes.
    std::uint64_t key = key_of(line, length);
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
    return low != first && begins_with(starts.sorted[low - 1], starts.keys[low - 1], line, length, key);
}

}  // namespace teko
