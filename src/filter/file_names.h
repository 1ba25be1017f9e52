// The naming rule shared by the pattern file and the backup: a name's
// extension is what follows the last '.' of its last component (for the
// backup, a '.' after the component's leading dots).
#pragma once

#include <string>
#include <string_view>

namespace teko {

// The extension of the pattern file.
inline constexpr char pattern_extension[] = ".cfg";

// `path` without the extension of its file name (the '.' goes too); `path`
// whole when the file name has no '.'.
std::string strip_extension(std::string_view path);

// Where the pattern file of the program at `program_path` lies: the same
// directory and name, with the extension ".cfg".
std::string pattern_path_for(std::string_view program_path);

// The backup name of `input_name`: the same place and name, with ".SAV" in
// place of the extension. Leading dots of the file name begin no extension:
// .hidden gives .hidden.SAV.
std::string backup_name_for(std::string_view input_name);

}  // namespace teko
