// Everything one run of TEKO knows, in one place, created by the entry and
// handed by reference to every procedure.
#pragma once

#include <string>

#include "match/pattern_list.h"
#include "textio/console.h"
#include "textio/text_reader.h"
#include "textio/text_writer.h"

namespace teko {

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
};

}  // namespace teko
