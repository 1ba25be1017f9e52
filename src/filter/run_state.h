// Everything one run of TEKO knows, in one place, created by the entry and
// handed by reference to every procedure.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "filter/file_names.h"
#include "match/pattern_list.h"
#include "platform/platform.h"
#include "textio/console.h"
#include "textio/text_reader.h"
#include "textio/text_writer.h"

namespace teko {

// What the call has done so far, for what is said when it ends before its
// time: by a signal (the line prepared for the handler) or by a standard
// output that fails.
struct CallProgress {
    bool dry_run = false;
    bool several = false;            // more than one name: each log's output is headed by its name
    std::uint64_t placed = 0;        // logs given their cleaned text so far
    std::uint64_t names_left = 0;    // names after the one being run, not opened yet
    // The logs opened and not yet placed, in order: the group whose placing
    // waits and the one being filtered, each as given and as standard
    // error shows it.
    std::vector<std::pair<std::string, std::string>> waiting;
    // The logs given their cleaned text whose summary standard output has
    // not yet taken, each as given, with the count of lines deleted.
    std::vector<std::pair<std::string, std::uint64_t>> cleaned_unshown;
    // The backup names the call made, each with the log's name as given.
    std::vector<std::pair<std::string, std::string>> backups_made;
    std::vector<std::string> parts;  // the line's fixed parts, as standard error takes them
    std::string line;                // the handler's line, made again at each change
};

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

    CallProgress progress;

    // How the call names the backups it makes.
    BackupControl backup_control = BackupControl::simple;

    // Processors the call may use, asked the first time a log is large
    // enough to be written by a thread of its own; 0 until then.
    unsigned processors = 0;

    // The files standard output and standard error write, read at the
    // first look and kept: an open descriptor's file never changes.
    platform::FileIdentity output_identity;
    platform::FileIdentity errors_identity;
    bool output_identity_known = false;
    bool errors_identity_known = false;
    bool stream_identities_read = false;
};

}  // namespace teko
