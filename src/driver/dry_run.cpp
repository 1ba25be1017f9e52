// The end of a dry run: what a real run would do with the file, said and
// checked as far as that can be done without writing anything.
#include "driver/driver.h"

#include <algorithm>
#include <cerrno>

#include "filter/file_names.h"
#include "filter/messages.h"
#include "platform/platform.h"

namespace teko {

namespace {

// The directory part of `path`, or "." for a name alone.
std::string directory_of(const std::string& path)
{
    std::size_t end = path.size();
    while (end > 0 && !platform::is_path_separator(path[end - 1]))
        --end;
    if (end == 0)
        return ".";
    return end == 1 ? path.substr(0, 1) : path.substr(0, end - 1);
}

}  // namespace

void list_second_forms(RunState& state)
{
    if (state.pattern_second_forms.empty())
        return;
    console_print(state.console, second_forms_text);
    for (const std::string& entry : state.pattern_second_forms)
        console_print(state.console, second_form_entry_text, {SystemName{entry}});
}

int finish_dry_run(RunState& state, const std::string& input_name, const platform::FileIdentity& input,
                   std::uint64_t deleted_count, std::vector<std::string>& backups_taken)
{
    if (deleted_count == 0) {
        console_print(state.console, nothing_deleted_text);
        return 0;
    }
    console_print(state.console, would_delete_text, {deleted_count});
    // A real run creates the work file in the current directory first.
    if (platform::check_directory_writable(".") != 0) {
        console_warn(state.console, open_failure_reason_text, {SystemName{work_file_name}, platform::error_text(errno)});
        return 1;
    }
    std::string backup_name = backup_name_for(input_name);
    platform::FileIdentity found;
    if (platform::path_identity(backup_name.c_str(), found) || backup_name == input_name) {
        console_warn(state.console, backup_exists_text, {SystemName{backup_name}});
        console_warn(state.console, would_keep_text, {SystemName{input_name}});
        return -1;
    }
    if (std::find(backups_taken.begin(), backups_taken.end(), backup_name) != backups_taken.end()) {
        console_warn(state.console, backup_taken_in_call_text, {SystemName{backup_name}});
        console_warn(state.console, would_keep_text, {SystemName{input_name}});
        return -1;
    }
    std::string directory = directory_of(input_name);
    if (platform::check_directory_writable(directory) != 0) {
        console_warn(state.console, directory_not_writable_text, {SystemName{directory}, platform::error_text(errno)});
        console_warn(state.console, would_keep_text, {SystemName{input_name}});
        return -1;
    }
    // The work file can take the input's name only on the same file system.
    platform::FileIdentity here;
    if (platform::path_identity(".", here) && here.device != input.device) {
        console_warn(state.console, other_file_system_text);
        console_warn(state.console, would_keep_text, {SystemName{input_name}});
        return -1;
    }
    backups_taken.push_back(backup_name);
    console_print(state.console, would_place_text, {SystemName{input_name}, SystemName{backup_name}, SystemName{input_name}});
    return 0;
}

}  // namespace teko
