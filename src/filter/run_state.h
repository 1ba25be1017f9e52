// Everything one run of TEKO knows, in one place, created by the entry and
// handed by reference to every procedure.
#pragma once

#include <string>
#include <vector>

#include "match/pattern_list.h"
#include "textio/console.h"
#include "textio/text_reader.h"
#include "textio/text_writer.h"

namespace teko {

// Each name given starts from a new RunState but for the console and the
// patterns, which serve the whole call, so nothing else carries over from
// one run to the next.
struct RunState {
    // Files of the run.
    TextReader input_file;
    TextWriter work_file;
    Console console;

    // The pattern file and its entries, read once for the whole call.
    std::string pattern_path;
    TextReader pattern_file;
    PatternList patterns;
    std::string pattern_line;
    // The entries that were UTF-8 and got their CP932 form too.
    std::vector<std::string> pattern_second_forms;

    // Processors the call may use, asked the first time a log is large
    // enough to be written by a thread of its own; 0 until then.
    unsigned processors = 0;
};

}  // namespace teko
