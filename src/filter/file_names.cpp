// Extensions belong to file names, never to the directories above them.
#include "filter/file_names.h"

#include "platform/platform.h"

namespace teko {

std::string strip_extension(std::string_view path)
{
    std::size_t name_start = 0;
    for (std::size_t at = 0; at < path.size(); ++at)
        if (platform::is_path_separator(path[at]))
            name_start = at + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < name_start)
        return std::string(path);
    return std::string(path.substr(0, dot));
}

std::string backup_name_for(std::string_view input_name)
{
    return strip_extension(input_name) + ".SAV";
}

}  // namespace teko
