// What keeps a run from replacing its input though it may write the
// directory, found before anything is made: the names a real run would
// leave when it is found only at the placing (the backup, a second name of
// the input that cannot be removed again; the work file) are never made.
#include "driver/driver.h"

#include "driver/messages.h"
#include "platform/platform.h"

namespace teko {

std::string directory_of(const std::string& path)
{
    std::size_t end = path.size();
    while (end > 0 && !platform::is_path_separator(path[end - 1]))
        --end;
    if (end == 0)
        return ".";
    return end == 1 ? path.substr(0, 1) : path.substr(0, end - 1);
}

bool check_replaceable(RunState& state, const RunFiles& files, bool dry_run)
{
    const std::string& input_name = files.input_name;
    // The work file and the backup are made beside the input.
    std::string directory = directory_of(input_name);
    std::string_view refused;
    switch (platform::protection_of(files.held_input)) {
    case platform::Protection::append_only:
        refused = append_only_input_text;
        break;
    case platform::Protection::immutable:
        refused = immutable_input_text;
        break;
    case platform::Protection::none:
        break;
    }
    if (!refused.empty()) {
        console_warn(state.console, refused, {SystemName{input_name}});
    } else {
        switch (platform::directory_protection(directory)) {
        case platform::Protection::append_only:
            refused = append_only_directory_text;
            break;
        case platform::Protection::immutable:
            refused = immutable_directory_text;
            break;
        case platform::Protection::none:
            break;
        }
        if (!refused.empty())
            console_warn(state.console, refused, {SystemName{input_name}, SystemName{directory}});
    }
    if (!refused.empty()) {
        console_warn(state.console, dry_run ? would_keep_text : input_unchanged_text, {SystemName{input_name}});
        console_warn(state.console, remove_flag_text);
        return false;
    }
    // There the backup's link could be made and then neither the input
    // renamed nor the link removed again.
    if (platform::sticky_keeps_name(files.held_input, directory)) {
        console_warn(state.console, sticky_directory_text, {SystemName{input_name}, SystemName{directory}});
        console_warn(state.console, dry_run ? would_keep_text : input_unchanged_text, {SystemName{input_name}});
        console_warn(state.console, sticky_owner_text, {SystemName{input_name}});
        return false;
    }
    // A real run learns this when it makes its work file, with the same
    // words.
    if (dry_run) {
        if (int error = platform::check_directory_writable(directory)) {
            console_warn(state.console, work_create_failure_text,
                         {SystemName{directory}, SystemName{platform::error_text(error)}});
            console_warn(state.console, would_keep_text, {SystemName{input_name}});
            return false;
        }
    }
    return true;
}

}  // namespace teko
