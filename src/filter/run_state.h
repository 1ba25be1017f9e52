// Everything one run of TEKO knows, in one place, created by the entry and
// handed by reference to every procedure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "textio/console.h"
#include "textio/line_starts.h"
#include "textio/text_reader.h"
#include "textio/text_writer.h"

namespace teko {

constexpr std::size_t excerpt_width = 70;

// The registered line beginnings, and what makes trying them cheap however
// many there are.
struct PatternList {
    // The matching texts in the order added: the pattern file's, then the
    // CP932 forms of a UTF-8 file's entries.
    std::vector<std::string> entries;
    LineStarts starts;                 // the nonempty ones, indexed
    std::size_t longest = 0;           // bytes of the longest entry
    bool has_empty_entry = false;      // some entry matches every line
};

// Each name given starts from a new RunState but for the console, which
// serves the whole call, so nothing carries over from one run to the next.
struct RunState {
    // Files of the run.
    TextReader input_file;
    TextWriter work_file;
    Console console;
    // The call names more than one input: a name that cannot be opened is
    // then said rather than answered by the help screen.
    bool several_inputs = false;

    // The pattern file and its entries.
    std::string program_prefix;
    std::string pattern_path;
    TextReader pattern_file;
    PatternList patterns;
    std::string pattern_line;

    // The line loop. Counts are wide: logs run past any 16-bit number.
    RecordBuffer record;               // the current line's first bytes
    std::uint64_t line_number = 0;
    std::uint64_t deleted_count = 0;
    bool delete_current = false;
    bool after_match = false;
};

}  // namespace teko
