// Extensions belong to file names, never to the directories above them.
#include "filter/file_names.h"

#include "platform/platform.h"

namespace teko {

namespace {

// Where the file name of `path` begins: after its last separator.
std::size_t name_start(std::string_view path)
{
    std::size_t start = 0;
    // With no separator the start stays 0; a path that ends in one gives its size, so the name is
    // empty.
    for (std::size_t at = 0; at < path.size(); ++at)
        if (platform::is_path_separator(path[at]))
            start = at + 1;
    return start;
}

constexpr std::string_view backup_extension = ".SAV";
constexpr std::string_view number_start = ".~";
constexpr std::string_view number_end = "~";

}  // namespace

std::string strip_extension(std::string_view path)
{
    std::size_t dot = path.rfind('.');
    // In logs.d/run the last '.' is at 4 but the name starts at 7, so that dot belongs to the
    // directory and the path stays whole.
    if (dot == std::string_view::npos || dot < name_start(path))
        return std::string(path);
    return std::string(path.substr(0, dot));
}

std::string pattern_path_for(std::string_view program_path)
{
    return strip_extension(program_path) + pattern_extension;
}

std::string backup_name_for(std::string_view input_name)
{
    // The leading dots of a hidden file's name are part of the name: cut
    // there, .x and .y would share the backup name .SAV.
    std::size_t stem = input_name.find_first_not_of('.', name_start(input_name));
    std::size_t dot = input_name.rfind('.');
    // One comparison rejects both a dot in a directory and a leading dot: for .x the stem is at 1
    // and the dot at 0, which gives .x.SAV. A name of dots alone has no stem.
    if (stem == std::string_view::npos || dot == std::string_view::npos || dot < stem)
        return std::string(input_name) + ".SAV";
    return std::string(input_name.substr(0, dot)) + ".SAV";
}

std::string numbered_backup_name(std::string_view backup, std::string_view number)
{
    // `backup` must be at least as long as the extension, since the unsigned subtraction would
    // wrap otherwise.
    std::string_view stem = backup.substr(0, backup.size() - backup_extension.size());
    return std::string(stem) + std::string(number_start) + std::string(number) + std::string(number_end) +
           std::string(backup.substr(stem.size()));
}

std::string_view backup_number(std::string_view entry, std::string_view backup_file)
{
    if (backup_file.size() < backup_extension.size())
        return {};
    std::string_view stem = backup_file.substr(0, backup_file.size() - backup_extension.size());
    // For x.SAV this is 1 + 2 + 1 + 4 = 8, so x.~12~.SAV, 10 bytes long, leaves 2 for the number.
    std::size_t fixed = stem.size() + number_start.size() + number_end.size() + backup_extension.size();
    // The length test must come first: it keeps every substr below in range and leaves the number
    // at least one byte, which front() needs.
    if (entry.size() <= fixed || !platform::same_name(entry.substr(0, stem.size()), stem) ||
        entry.substr(stem.size(), number_start.size()) != number_start ||
        !platform::same_name(entry.substr(entry.size() - backup_extension.size()), backup_extension) ||
        entry.substr(entry.size() - backup_extension.size() - number_end.size(), number_end.size()) != number_end)
        return {};
    std::string_view number = entry.substr(stem.size() + number_start.size(), entry.size() - fixed);
    if (number.front() == '0')
        return {};
    for (char c : number)
        if (c < '0' || c > '9')
            return {};
    return number;
}

bool number_above(std::string_view a, std::string_view b)
{
    // Without leading zeros the longer number is the larger, so "10" is above "9"; at equal length
    // text order is numeric order.
    return a.size() != b.size() ? a.size() > b.size() : a > b;
}

std::string number_after(std::string_view number)
{
    std::string next(number);
    std::size_t at = next.size();
    // Trailing nines turn to zeros and carry left: "199" becomes "200". When nothing is left to
    // raise, a 1 goes in front: "99" becomes "100".
    while (at > 0 && next[at - 1] == '9')
        next[--at] = '0';
    if (at == 0)
        next.insert(next.begin(), '1');
    else
        ++next[at - 1];
    return next;
}

std::string next_backup_in_series(std::string_view first, std::string_view taken, std::string_view highest)
{
    std::string_view number = backup_number(taken.substr(name_start(taken)), first.substr(name_start(first)));
    // With `taken` x.~3~.SAV and `highest` "7" this gives x.~8~.SAV. The result is above taken's
    // own number even when `highest` is out of date, so repeated tries move forward.
    return numbered_backup_name(first, number_after(number_above(highest, number) ? highest : number));
}

}  // namespace teko
