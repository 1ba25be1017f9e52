// Everything one run of TEKO knows, in one place, created by the entry and
// handed by reference to every procedure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "textio/console.h"
#include "textio/text_reader.h"
#include "textio/text_writer.h"

namespace teko {

constexpr int max_patterns = 50;
// Each entry of a UTF-8 pattern file may have a second, CP932 form.
constexpr int pattern_slots = 2 * max_patterns;
constexpr std::size_t excerpt_width = 70;

// The registered line beginnings, in the order of the pattern file, then the
// CP932 forms of a UTF-8 file's entries. Besides the entries as they were
// read it keeps what makes trying them cheap.
struct PatternList {
    RecordBuffer entries[pattern_slots];
    std::size_t matching_length[pattern_slots] = {};
    // The first 8 bytes of each matching text (fewer when it is shorter, the
    // rest zero) and a mask of the bytes that count, as one word each.
    std::uint64_t head[pattern_slots] = {};
    std::uint64_t head_mask[pattern_slots] = {};
    bool first_byte_used[256] = {};    // some entry begins with this byte
    bool has_empty_entry = false;      // some entry matches every record
};

// Each name given starts from a new RunState but for the console, which
// serves the whole call, so nothing carries over from one run to the next.
struct RunState {
    // Files of the run.
    TextReader input_file;
    TextWriter work_file;
    Console console;
    int exit_status = 0;
    // The call names more than one input: a work file that cannot take its
    // input's place is then removed, since the next run needs its name.
    bool several_inputs = false;

    // The pattern file and its entries.
    std::string program_prefix;
    std::string pattern_path;
    TextReader pattern_file;
    PatternList patterns;
    int pattern_count = 0;
    RecordBuffer pattern_line;

    // The record loop. Counts are wide: logs run past any 16-bit number.
    RecordBuffer record;
    std::uint64_t line_number = 0;
    std::uint64_t deleted_count = 0;
    bool delete_current = false;
    bool after_match = false;
};

}  // namespace teko
