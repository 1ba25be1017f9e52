// Which backup name a run takes: the simple NAME.SAV, or the next of its
// numbered series, found among the names of the log's directory and those
// that earlier runs of the call take.
#include "driver/driver.h"

#include "filter/file_names.h"
#include "platform/platform.h"

namespace teko {

namespace {

// The file name of `path`, without its directory part.
std::string_view file_part(std::string_view path)
{
    std::size_t start = path.size();
    while (start > 0 && !platform::is_path_separator(path[start - 1]))
        --start;
    return path.substr(start);
}

// `path` without its file name.
std::string_view directory_part(std::string_view path)
{
    return path.substr(0, path.size() - file_part(path).size());
}

}  // namespace

std::string choose_backup_name(BackupControl control, const RunFiles& files, const std::vector<std::string>& taken)
{
    std::string first = backup_name_for(files.input_name);
    if (control == BackupControl::simple)
        return first;
    std::string_view first_file = file_part(first);
    // The highest number of the series, on disk and taken in this call. A
    // directory that cannot be listed (one that may be written but not
    // read) shows none: the placing then moves past those it meets.
    std::string highest;
    std::vector<std::string> names;
    platform::list_directory(files.work, names);
    for (const std::string& name : names) {
        std::string_view number = backup_number(name, first_file);
        if (number_above(number, highest))
            highest = number;
    }
    bool first_taken = false;
    for (const std::string& name : taken) {
        if (!platform::same_name(directory_part(name), directory_part(first)))
            continue;
        std::string_view number = backup_number(file_part(name), first_file);
        if (number_above(number, highest))
            highest = number;
        first_taken = first_taken || platform::same_name(file_part(name), first_file);
    }
    if (control == BackupControl::existing && highest.empty())
        return first;
    platform::FileIdentity found;
    if (!first_taken && !platform::entry_identity(files.work, first, found))
        return first;
    return numbered_backup_name(first, number_after(highest));
}

}  // namespace teko
