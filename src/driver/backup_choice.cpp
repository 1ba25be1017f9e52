// Which backup name a run takes: the simple NAME.SAV, or the next of its
// numbered series, found among the names of the log's directory and those
// that earlier runs of the call take.
#include "driver/driver.h"

#include "filter/file_names.h"
#include "platform/platform.h"

namespace teko {

namespace {

// The key of the series whose first backup has the file name `first`: the
// name as the system compares names.
std::string series_key(std::string_view first)
{
    std::string key(first);
#if defined(_WIN32)
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
#endif
    return key;
}

// The first backup's file name of the series that the file name `entry`
// is a numbered backup of (x.SAV for x.~3~.SAV), or "".
std::string series_of(std::string_view entry)
{
    constexpr std::string_view extension = ".SAV";
    if (entry.size() <= extension.size())
        return {};
    std::size_t open = entry.rfind(".~", entry.size() - extension.size());
    if (open == std::string_view::npos)
        return {};
    std::string first = std::string(entry.substr(0, open)) + std::string(extension);
    return backup_number(entry, first).empty() ? std::string() : first;
}

// The series of the directory of `files`, read once for the whole call: a
// store of thousands of logs is listed once, not once a log. A directory
// that cannot be listed (one that may be written but not read) shows none:
// the placing then moves past the names it meets.
std::map<std::string, BackupSeriesState>& series_in(CallChanges& changes, const RunFiles& files)
{
    // By the directory itself, however the names of the call reach it
    // (x.LOG and ./x.TXT).
    platform::FileIdentity directory;
    std::string key = platform::path_identity(files.work.directory_path.c_str(), directory)
                          ? std::to_string(directory.device) + ":" + std::to_string(directory.file)
                          : files.work.directory_path;
    auto [found, added] = changes.series.try_emplace(key);
    if (!added)
        return found->second;
    std::vector<std::string> names;
    platform::list_directory(files.work, names);
    for (const std::string& name : names) {
        std::string first = series_of(name);
        if (first.empty())
            continue;
        BackupSeriesState& series = found->second[series_key(first)];
        std::string_view number = backup_number(name, first);
        if (number_above(number, series.highest))
            series.highest = number;
    }
    return found->second;
}

}  // namespace

void choose_backup_name(BackupControl control, RunFiles& files, CallChanges& changes)
{
    std::string first = backup_name_for(files.input_name);
    files.backup_name = first;
    files.backup_numbered = false;
    if (control == BackupControl::simple)
        return;
    // The first name while it is free, whatever numbers the series holds.
    std::map<std::string, BackupSeriesState>& directory = series_in(changes, files);
    BackupSeriesState& series = directory[series_key(platform::file_part(first))];
    if (control == BackupControl::existing && series.highest.empty())
        return;
    files.backup_numbered = true;
    files.series_highest = series.highest;
    platform::FileIdentity found;
    if (!series.first_taken && !platform::entry_identity(files.work, first, found)) {
        series.first_taken = true;
        return;
    }
    series.highest = number_after(series.highest);
    files.backup_name = numbered_backup_name(first, series.highest);
}

}  // namespace teko
