// Everything one run of TEKO knows, in one place, created by the entry and
// handed by reference to every procedure.
#pragma once

#include <string>
#include <vector>

#include "filter/file_names.h"
#include "match/pattern_list.h"
#include "platform/platform.h"
#include "textio/console.h"
#include "textio/text_reader.h"
#include "textio/text_writer.h"

namespace teko {

// The files of a run are made new for each name given; everything else
// serves the whole call, so nothing of one run carries over to the next.
struct RunState {
    // Files of the run, made new for each name; their blocks are kept.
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
    // The pattern file as it was read, when that could be told.
    platform::FileIdentity pattern_identity;
    bool pattern_identity_known = false;

    // How the call names the backups it makes.
    BackupControl backup_control = BackupControl::simple;

    // Processors the call may use, asked the first time a log is large
    // enough to be written by a thread of its own; 0 until then.
    unsigned processors = 0;
};

}  // namespace teko
