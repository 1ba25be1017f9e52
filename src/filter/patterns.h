// The pattern file beside the executable and the list of line beginnings.
#pragma once

#include <string_view>

#include "filter/run_state.h"

namespace teko {

constexpr unsigned char comment_mark = ';';

// Sets program_prefix: the program's path without the extension of its name.
void set_program_prefix(RunState& state, std::string_view program_path);

// Adds `text` to the list as one more line beginning. Without `index`, the
// list is not to be matched against until index_patterns has run.
void add_pattern(PatternList& list, std::string_view text, bool index = true);

// Brings the list's index up to date after additions made without one.
void index_patterns(PatternList& list);

// Fills the list from the open pattern_file, read to its end: one entry a
// line, whatever its length; a line that begins with ';' is a comment and
// an empty line is no entry.
void read_patterns(RunState& state);

// Reads the pattern file of the program at `program_path` into the list.
// Returns false, the reason printed and exit_status set to 1, when it cannot
// be opened or read.
bool load_patterns(RunState& state, std::string_view program_path);

}  // namespace teko
