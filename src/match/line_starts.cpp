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

// True when the line begins with one of the beginnings from `first` to
// `last` (excluded); `line_key` is the line's key.
bool begins_with_any(const LineStarts& starts, std::size_t first, std::size_t last, const unsigned char* line,
                     std::size_t length, std::uint64_t line_key)
{
    for (std::size_t at = first; at < last; ++at)
        if (begins_with(starts.sorted[at], starts.keys[at], line, length, line_key))
            return true;
    return false;
}

bool begins_with_any(const LineStarts& starts, std::size_t first, std::size_t last, const unsigned char* line,
                     std::size_t length)
{
    return begins_with_any(starts, first, last, line, length, key_of(line, length));
}

// Where the probe for the group of `first_four` starts in a table of
// `slots` slots (a power of two).
std::size_t quad_slot(std::uint32_t first_four, std::size_t slots)
{
    return static_cast<std::size_t>((first_four * 0x9E3779B1u) >> 8) & (slots - 1);
}

void index_quad_groups(LineStarts& starts)
{
    std::size_t groups = 0;
    std::uint32_t last = 0;
    for (std::size_t at = 0; at < starts.sorted.size(); ++at) {
        const std::string& text = starts.sorted[at];
        if (text.size() < 4)
            continue;
        std::uint32_t first_four = first_four_of(reinterpret_cast<const unsigned char*>(text.data()));
        if (groups == 0 || first_four != last)
            ++groups;
        last = first_four;
    }
    std::size_t slots = 2;
    while (slots < 2 * groups)
        slots *= 2;
    starts.quad_groups.assign(slots, {});
    LineStarts::QuadGroup* group = nullptr;
    for (std::size_t at = 0; at < starts.sorted.size(); ++at) {
        const std::string& text = starts.sorted[at];
        if (text.size() < 4)
            continue;
        std::uint32_t first_four = first_four_of(reinterpret_cast<const unsigned char*>(text.data()));
        if (group == nullptr || group->first_four != first_four) {
            std::size_t slot = quad_slot(first_four, slots);
            while (starts.quad_groups[slot].end != 0)
                slot = (slot + 1) & (slots - 1);
            group = &starts.quad_groups[slot];
            group->first_four = first_four;
            group->begin = static_cast<std::uint32_t>(at);
        }
        group->end = static_cast<std::uint32_t>(at + 1);
    }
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
    std::memset(starts.short_pairs, 0, sizeof starts.short_pairs);
    std::memset(starts.hashes, 0, sizeof starts.hashes);
    std::fill(std::begin(starts.hashed), std::end(starts.hashed), false);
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
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        if (text.size() < 4)
            starts.short_pairs[pair / 64] |= std::uint64_t{1} << (pair % 64);
        std::size_t count = std::min<std::size_t>(text.size(), 4);
        unsigned hash = start_hash(first_bytes(bytes, count), count);
        starts.hashed[count - 2] = true;
        starts.hashes[hash / 64] |= std::uint64_t{1} << (hash % 64);
    }
    index_quad_groups(starts);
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
    // The beginnings that can match: those with the line's first two bytes
    // when one of them is shorter than four, else those with its first four.
    std::size_t first;
    std::size_t last;
    unsigned pair = pair_of(line);
    std::uint64_t bit = std::uint64_t{1} << (pair % 64);
    if ((starts.short_pairs[pair / 64] & bit) != 0) {
        std::size_t rank = starts.pairs_before[pair / 64] + static_cast<unsigned>(std::popcount(starts.pairs[pair / 64] & (bit - 1)));
        first = starts.pair_start[rank];
        last = starts.pair_start[rank + 1];
    } else {
        // Only a line of four bytes or more can begin with an entry of four.
        if (length < 4)
            return false;
        std::uint32_t first_four = first_four_of(line);
        std::size_t slots = starts.quad_groups.size();
        std::size_t slot = quad_slot(first_four, slots);
        while (starts.quad_groups[slot].first_four != first_four || starts.quad_groups[slot].end == 0) {
            if (starts.quad_groups[slot].end == 0)
                return false;
            slot = (slot + 1) & (slots - 1);
        }
        first = starts.quad_groups[slot].begin;
        last = starts.quad_groups[slot].end;
    }
    // A few are tried in turn; among more, the one that can match is the
    // last that sorts before the line or equals it, and keys decide most
    // steps of the search for it without a look at the bytes.
    if (last - first <= linear_search_limit)
        return begins_with_any(starts, first, last, line, length);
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
    return low != first && begins_with_any(starts, low - 1, low, line, length, key);
}

}  // namespace teko
