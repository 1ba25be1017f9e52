// The naming rule shared by the pattern file and the backup: a name's
// extension is what follows the last '.' of its last component (for the
// backup, a '.' after the component's leading dots).
#pragma once

#include <string>
#include <string_view>

namespace teko {

// How a log's backup is named: always NAME.SAV (`simple`); NAME.SAV, or
// when that is taken NAME.~N~.SAV with N one above the highest present
// (`numbered`); numbered where numbered backups of the log exist already,
// otherwise simple (`existing`).
enum class BackupControl { simple, numbered, existing };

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

// The numbered backup `number` (decimal digits) of the series whose first
// backup is `backup`: x.SAV gives x.~N~.SAV.
std::string numbered_backup_name(std::string_view backup, std::string_view number);

// The number of `entry`, a file name, as a numbered backup of the series
// whose first backup has the file name `backup_file` (x.~12~.SAV of x.SAV:
// "12"); "" when it is none. A number has no leading zero.
std::string_view backup_number(std::string_view entry, std::string_view backup_file);

// True when the number `a` is above `b` ("" is below every number); numbers
// have no bound.
bool number_above(std::string_view a, std::string_view b);

// The number one above `number`, "1" above "".
std::string number_after(std::string_view number);

// The name to try after `taken`, of the series whose first backup is
// `first` and whose highest number known is `highest`, when another file
// took it: one above the higher of `highest` and taken's own number
// (x.SAV gives x.~1~.SAV where no number is known).
std::string next_backup_in_series(std::string_view first, std::string_view taken, std::string_view highest);

}  // namespace teko
