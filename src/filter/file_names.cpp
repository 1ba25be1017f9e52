// Extensions belong to file names, never to the directories above them.
#include "filter/file_names.h"

#include "platform/platform.h"

namespace teko {

namespace {

// Where the file name of `path` begins: after its last separator.
std::size_t name_start(std::string_view path)
{
    std::size_t start = 0;
    for (std::size_t at = 0; at < path.size(); ++at)
        if (platform::is_path_separator(path[at]))
            start = at + 1;
    return start;
}

}  // namespace

std::string strip_extension(std::string_view path)
{
    std::size_t dot = path.rfind('.');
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
    if (stem == std::string_view::npos || dot == std::string_view::npos || dot < stem)
        return std::string(input_name) + ".SAV";
    return std::string(input_name.substr(0, dot)) + ".SAV";
}

}  // namespace teko
