// The registered line beginnings as the loop asks them: does this line begin
// with one of them?
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "match/line_starts.h"

namespace teko {

// The matching texts and the set that tries them all at once. Built by
// add_pattern for each entry, then index_patterns once.
struct PatternList {
    // The matching texts in the order added: the pattern file's, then the
    // CP932 forms of a UTF-8 file's entries.
    std::vector<std::string> entries;
    LineStarts starts;                 // the nonempty ones
    std::size_t longest = 0;           // bytes of the longest entry
    bool has_empty_entry = false;      // some entry matches every line
};

// Adds `text` to the list as one more line beginning.
void add_pattern(PatternList& list, std::string_view text);

// Makes the list ready to be asked, once every entry is in: until then no
// line is to be matched against it.
void index_patterns(PatternList& list);

// True when the line whose first `length` bytes are `text` begins with an
// entry. `length` is the whole line's, or at least the longest entry's.
inline bool begins_with_entry(const PatternList& list, const unsigned char* text, std::size_t length)
{
    return list.has_empty_entry || begins_with_line_start(list.starts, text, length);
}

// False when the line's first four bytes (or all of them, when it has
// fewer) already show that it begins with no entry; it looks at no byte
// past the fourth, and among more than a few entries it is cheaper than
// begins_with_entry.
inline bool may_begin_with_entry(const PatternList& list, const unsigned char* text, std::size_t length)
{
    return list.has_empty_entry || may_begin_with_line_start(list.starts, text, length);
}

}  // namespace teko
