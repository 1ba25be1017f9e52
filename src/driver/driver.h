// The call from start to end: the names given, the order of the opens, the
// final placing of the files and the exit status.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "filter/run_state.h"
#include "platform/platform.h"

namespace teko {

// The work file, a relative name, so it lies in the current directory.
inline constexpr char work_file_name[] = "teko.out";

// Reads the command line (element 0 the program's name), then runs TEKO on
// each name given, one run after the other, and returns the exit status of
// the call: 1 for a usage error or when any run failed, otherwise -1 when
// any could not place its files, otherwise 0.
int run_filter(RunState& state, int argument_count, char** arguments);

// Prints the help screen, ending with the place of the pattern file,
// `pattern_file`.
void show_help(RunState& state, std::string_view pattern_file);

// Prints the one line with the program's version.
void show_version(RunState& state);

// Prints the summary of `deleted_count` deleted lines, then removes the work
// file or puts it in the input's place, provided the input is still the file `input` that was read
// and the work file's name still the file written. Returns 0 when the last
// file operation succeeded, -1 when the placing failed, 1 when the console
// failed, the work file could not be removed or was replaced.
int finish_run(RunState& state, const std::string& input_name, const platform::FileIdentity& input,
               std::uint64_t deleted_count);

// Moves the input to its backup name and the work file to the input's name.
// Returns 0 when the work file took the input's name; otherwise the input is
// back under its own name where possible, a message says where everything
// is, and the result is -1. A failure to force the new names to disk after
// both renames gives 1.
int replace_input(RunState& state, const std::string& input_name);

// For a dry run: lists the pattern entries that also match in their CP932
// form.
void list_second_forms(RunState& state);

// For a dry run: says what a real run would do with `input_name`, of which
// `deleted_count` lines would go, and checks what can be checked without
// writing: the current directory writable, the backup name free (also of
// the names in `backups_taken`, which earlier runs of the call would take;
// this one's is added), the input's directory writable and on the current
// directory's file system. Returns what the real run would: 0, 1 or -1.
int finish_dry_run(RunState& state, const std::string& input_name, const platform::FileIdentity& input,
                   std::uint64_t deleted_count, std::vector<std::string>& backups_taken);

// Filters standard input to standard output ("-" as the one name): the kept
// bytes as read, the report and everything else on standard error, no file
// of the program's own. A dry run writes nothing to standard output.
// Returns 0, or 1 when reading or writing failed.
int filter_standard_input(RunState& state, bool dry_run);

// Closes and removes the work file of a run that failed.
void discard_work_file(RunState& state);

}  // namespace teko
