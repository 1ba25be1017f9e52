// The pattern file of the call (given, the user's own, or the one beside the
// executable) and the list of line beginnings.
#pragma once

#include <string>
#include <string_view>

#include "filter/run_state.h"
#include "match/pattern_list.h"

namespace teko {

constexpr unsigned char comment_mark = ';';

// Fills the list from the open pattern_file, read to its end: one entry a
// line, whatever its length; a line that begins with ';' is a comment and
// an empty line is no entry. A UTF-8 byte-order mark is dropped. A file in
// UTF-16 (with its byte-order mark, either order) is decoded first. Each
// entry that is UTF-8 beyond ASCII also gets its CP932 form, so that it
// matches Shift_JIS logs as well; it is judged alone, so a line in another
// encoding changes nothing for the others.
void read_patterns(RunState& state);

// Where the pattern file of a call is, and how far it is trusted.
struct PatternPlace {
    std::string path;
    bool per_user = false;    // the user's own: refused when others could have written it
    bool beside_program = false;  // found in another case too, as the help screen names it
    bool unknown = false;     // the program's own place is unknown: there is no file to open
};

// The pattern file of a call: `given` (-f) when there is one; otherwise the
// user's own where it exists; otherwise the one beside the program at
// `program_path`.
PatternPlace choose_pattern_file(const std::string* given, std::string_view program_path);

// The pattern file the program at `program_path` reads, to show the user:
// the file found, its links resolved, or else the name it would have.
std::string pattern_file_in_use(std::string_view program_path);

// Reads the pattern file of the program at `program_path` into the list.
// Returns false, the reason printed, when it cannot be opened or read.
bool load_patterns(RunState& state, std::string_view program_path);

// Reads the pattern file at `place` into the list, as load_patterns does; a
// user's own file must also belong to the user and be writable by nobody else.
bool load_pattern_file(RunState& state, const PatternPlace& place);

}  // namespace teko
