// The command line: the options of the call, and the names left to filter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filter/file_names.h"

namespace teko {

// The value of --backup=CONTROL or of VERSION_CONTROL, read as GNU tools
// read it: a word or its unambiguous abbreviation, with GNU's aliases
// (never, t, nil).
enum class ControlWord { simple, numbered, existing, no_backups, invalid };
ControlWord read_control_word(std::string_view word);

// What the command line asks for. Options apply to the whole call, so the
// whole line is read before any name is looked at.
struct CallOptions {
    bool help = false;          // -h, --help (and /?, -? on Windows)
    bool version = false;       // -V, --version
    bool dry_run = false;       // -n, --dry-run: read and report, change nothing
    bool quiet = false;         // -q, --quiet: no report lines
    bool check = false;         // -c, --check: a dry run that says only which logs would change
    std::optional<std::string> pattern_file;  // -f FILE, --patterns=FILE
    BackupControl backup = BackupControl::simple;  // -b, --backup[=CONTROL]
    std::vector<std::string> names;
    // A usage error, as the message's argument: the option as typed. The call
    // then does nothing for any name.
    std::string unknown_option;
    std::string missing_argument;
    std::string unexpected_argument;  // "--help=x": a value for an option that takes none
    bool standard_input_among_names = false;  // "-" given with other names
    // A CONTROL that names no way of backing up, or none (none, off), as
    // given; from VERSION_CONTROL when `control_from_environment`.
    std::string invalid_control;
    bool control_refused = false;  // none or off: TEKO always keeps the original
    bool control_from_environment = false;
};

// Reads `arguments` (element 0 the program's name) in the GNU way: short
// options may be bundled (-nq), "-fFILE" and "-f FILE" are the same, options
// may stand among names, "--" ends them, and "-" alone is a name. -b, and
// --backup without a value, take `version_control` (VERSION_CONTROL's
// value, "" when unset), or existing when that is empty.
CallOptions parse_options(const std::vector<std::string>& arguments, std::string_view version_control = {});

// True when the call is the usage error that parse_options found.
inline bool is_usage_error(const CallOptions& options)
{
    return !options.unknown_option.empty() || !options.missing_argument.empty() || !options.unexpected_argument.empty() ||
           options.standard_input_among_names || !options.invalid_control.empty() || options.control_refused;
}

}  // namespace teko
