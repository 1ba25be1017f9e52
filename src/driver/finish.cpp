// The end of a normal run: the summary, then the work file removed or put in
// the input's place with the input kept under its backup name.
#include "driver/driver.h"

#include <cerrno>

#include "filter/file_names.h"
#include "filter/messages.h"
#include "platform/platform.h"

namespace teko {

namespace {

// Why a rename failed, in the user's terms.
void print_rename_failure(RunState& state, int error, const std::string& from, const std::string& to)
{
    if (error == EEXIST) {
        console_print(state.console, backup_exists_text, {SystemName{to}});
        return;
    }
    console_print(state.console, rename_failure_text, {SystemName{from}, SystemName{to}, platform::error_text(error)});
}

// Where the filtered text is, when a single input's run left it in the work
// file; among several inputs the work file is removed after such a run.
void print_work_kept(RunState& state, const std::string& work_name)
{
    if (!state.several_inputs)
        console_print(state.console, work_kept_text, {SystemName{work_name}});
}

}  // namespace

int finish_run(RunState& state, const std::string& input_name, const platform::FileIdentity& input,
               std::uint64_t deleted_count)
{
    if (deleted_count == 0) {
        console_print(state.console, nothing_deleted_text);
        // The report is the record of what the run found: when it cannot be
        // written, the run fails.
        flush_text_writer(state.console.out);
        close_text_writer(state.work_file);
        bool removed = platform::remove_file(work_file_name) == 0;
        if (state.console.out.error != 0)
            return 1;
        if (removed)
            return 0;
        console_print(state.console, remove_failure_text, {SystemName{work_file_name}, platform::error_text(errno)});
        return 1;
    }
    console_print(state.console, deleted_count_text, {deleted_count});
    // The summary is out before any file moves, whatever the renames do, and
    // nothing is placed when it and the report could not be written.
    flush_text_writer(state.console.out);
    if (state.console.out.error != 0) {
        discard_work_file(state);
        return 1;
    }
    // Whoever replaced or changed the input meanwhile made a text this run
    // never saw; the stale filtered text must not take its place.
    platform::FileIdentity now;
    if (!platform::path_identity(input_name.c_str(), now) || !platform::same_file_unchanged(now, input)) {
        close_text_writer(state.work_file);
        console_print(state.console, input_changed_text, {SystemName{input_name}});
        print_work_kept(state, work_file_name);
        return -1;
    }
    // Only the file written here may take the input's place: where the
    // directory cannot be locked, another run may have put its own work file
    // under the name meanwhile.
    if (!platform::work_file_in_place(state.work_file.fd, work_file_name)) {
        close_text_writer(state.work_file);
        console_print(state.console, work_replaced_text, {SystemName{work_file_name}, SystemName{input_name}});
        return 1;
    }
    int result = replace_input(state, input_name);
    close_text_writer(state.work_file);
    return result;
}

int replace_input(RunState& state, const std::string& input_name)
{
    const std::string work_name = work_file_name;
    std::string backup_name = backup_name_for(input_name);
    // Neither rename ever replaces, so an existing backup survives, and a
    // name that is its own backup simply fails here.
    platform::RenameResult saved = platform::rename_no_replace(input_name, backup_name);
    if (saved == platform::RenameResult::failed) {
        int error = errno;
        if (state.several_inputs) {
            console_print(state.console, backup_refused_text,
                          {SystemName{input_name}, SystemName{backup_name}, platform::error_text(error)});
        } else {
            print_rename_failure(state, error, input_name, backup_name);
            console_print(state.console, input_kept_text, {SystemName{input_name}, SystemName{work_name}});
        }
        return -1;
    }
    if (saved == platform::RenameResult::both_names) {
        console_print(state.console, input_under_both_text,
                      {SystemName{input_name}, SystemName{backup_name}, platform::error_text(errno)});
        print_work_kept(state, work_name);
        return -1;
    }
    platform::RenameResult placed = platform::rename_work_file(state.work_file.fd, work_name, input_name);
    if (placed == platform::RenameResult::renamed) {
        // Both directories' new names must reach the disk too, or after a
        // power loss the names could still be the old ones.
        bool synced = platform::sync_directory_of(input_name) == 0 &&
                      (input_name.find('/') == std::string::npos || platform::sync_directory_of(work_name) == 0);
        if (synced)
            return 0;
        console_print(state.console, directory_sync_failure_text,
                      {platform::error_text(errno), SystemName{input_name}, SystemName{backup_name}});
        return 1;
    }
    if (placed == platform::RenameResult::both_names) {
        console_print(state.console, filtered_under_both_text,
                      {SystemName{input_name}, SystemName{work_name}, platform::error_text(errno), SystemName{backup_name}});
        return -1;
    }
    int error = errno;
    std::string reason = platform::error_text(error);
    if (!state.several_inputs)
        print_rename_failure(state, error, work_name, input_name);
    // The work file could not follow (another file system, for one): the
    // input goes back to its own name rather than leave that name empty.
    bool back = platform::rename_no_replace(backup_name, input_name) != platform::RenameResult::failed;
    if (state.several_inputs && back)
        console_print(state.console, placing_refused_text, {SystemName{input_name}, reason});
    else if (state.several_inputs)
        console_print(state.console, placing_refused_moved_text,
                      {SystemName{input_name}, SystemName{backup_name}, SystemName{input_name}, reason});
    else if (back)
        console_print(state.console, input_kept_text, {SystemName{input_name}, SystemName{work_name}});
    else
        console_print(state.console, input_moved_text, {SystemName{input_name}, SystemName{backup_name}, SystemName{work_name}});
    if (error == EXDEV)
        console_print(state.console, other_file_system_text);
    return -1;
}

}  // namespace teko
