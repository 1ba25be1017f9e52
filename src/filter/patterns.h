// The pattern file of the call (given, the user's own, or the one beside the
// executable) and the list of line beginnings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filter/run_state.h"
#include "match/pattern_list.h"

namespace teko {

constexpr unsigned char comment_mark = ';';

// The longest entry taken, in bytes. Every run holds the longest entry's
// length of each line it matches, so one entry of a whole file's size would
// cost that much memory for every log; a line beginning of a MiB is far
// more than any prompt.
constexpr std::size_t longest_pattern_entry = std::size_t{1} << 20;

// What reading a pattern file found besides its entries: why it cannot be
// used, or what the user should know of it.
struct PatternReading {
    bool nul_byte = false;            // a file of bytes holding a NUL: no text
    std::uint64_t too_long_line = 0;  // the line of an entry longer than longest_pattern_entry; 0 for none
    bool utf16_without_mark = false;  // read as UTF-16, having no byte-order mark
    bool big_endian = false;          // ... in this order
    std::vector<std::uint64_t> undecodable_lines;  // lines of a UTF-16 file that are no UTF-16, not taken
};

// Fills the list from the open pattern_file, read to its end: one entry a
// line; a line that begins with ';' is a comment and an empty line is no
// entry. A UTF-8 byte-order mark is dropped. A file in UTF-16 (with its
// byte-order mark, either order, or without one, told by its first line) is
// decoded first. Each entry that is UTF-8 beyond ASCII also gets its CP932
// form, so that it matches Shift_JIS logs as well; it is judged alone, so a
// line in another encoding changes nothing for the others. A file that
// cannot be used (nul_byte, too_long_line) leaves the list empty.
PatternReading read_patterns(RunState& state);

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
