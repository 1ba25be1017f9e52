// Building the list: entries gathered as they come, indexed once.
#include "match/pattern_list.h"

#include <algorithm>

namespace teko {

void add_pattern(PatternList& list, std::string_view text)
{
    list.entries.emplace_back(text);
    if (text.empty()) {
        list.has_empty_entry = true;
        return;
    }
    list.longest = std::max(list.longest, text.size());
    add_line_start(list.starts, text);
}

void index_patterns(PatternList& list)
{
    index_line_starts(list.starts);
}

}  // namespace teko
