// The pattern file beside the executable and the list of line beginnings.
#pragma once

#include <string>
#include <string_view>

#include "filter/run_state.h"
#include "match/pattern_list.h"

namespace teko {

constexpr unsigned char comment_mark = ';';

// Sets program_prefix: the program's path without the extension of its name.
void set_program_prefix(RunState& state, std::string_view program_path);

// Fills the list from the open pattern_file, read to its end: one entry a
// line, whatever its length; a line that begins with ';' is a comment and
// an empty line is no entry. A file saved as UTF-8 (a byte-order mark,
// which is dropped, or valid UTF-8 that is not all ASCII) also gives each
// entry's CP932 form, so that it matches Shift_JIS logs as well.
void read_patterns(RunState& state);

// The pattern file the program at `program_path` reads, to show the user:
// the file found, its links resolved, or else the name it would have.
std::string pattern_file_in_use(std::string_view program_path);

// Reads the pattern file of the program at `program_path` into the list.
// Returns false, the reason printed, when it cannot be opened or read.
bool load_patterns(RunState& state, std::string_view program_path);

}  // namespace teko
