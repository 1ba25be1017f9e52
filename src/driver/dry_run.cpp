// The end of a dry run: what a real run would do with the file, said and
// checked as far as that can be done without writing anything.
#include "driver/driver.h"

#include <cerrno>

#include "filter/file_names.h"
#include "driver/messages.h"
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

Outcome finish_dry_run(RunState& state, const RunFiles& files, std::uint64_t deleted_count,
                       std::vector<std::string>& backups_taken)
{
    if (deleted_count == 0) {
        console_print(state.console, nothing_deleted_text);
        return Outcome::done;
    }
    const std::string& input_name = files.input_name;
    const std::string& backup_name = files.backup_name;
    // What the real run would meet is known before the summary, which must
    // not say the lines would go from a log that would keep them.
    auto refuse = [&](std::string_view format, const std::string& name, std::string_view reason, Outcome outcome) {
        console_print(state.console, would_not_replace_text, {deleted_count, SystemName{files.given_name}});
        console_warn(state.console, format, {SystemName{name}, SystemName{reason}});
        console_warn(state.console, would_keep_text, {SystemName{input_name}});
        return outcome;
    };
    platform::FileIdentity found;
    if (platform::path_identity(backup_name.c_str(), found))
        return refuse(backup_exists_text, backup_name, "", Outcome::not_placed);
    for (const std::string& taken : backups_taken)
        if (platform::same_name(taken, backup_name))
            return refuse(backup_taken_in_call_text, backup_name, "", Outcome::not_placed);
    // The work file and the backup are made beside the input.
    std::string directory = directory_of(input_name);
    if (int error = platform::check_directory_writable(directory))
        return refuse(work_create_failure_text, directory, platform::error_text(error), Outcome::failed);
    console_print(state.console, would_delete_text, {deleted_count});
    backups_taken.push_back(backup_name);
    console_print(state.console, would_place_text, {SystemName{input_name}, SystemName{backup_name}, SystemName{input_name}});
    return Outcome::done;
}

}  // namespace teko
