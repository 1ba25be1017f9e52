// The end of a normal run: the summary, then the work file removed or put in
// the input's place with the input kept under its backup name.
#include "driver/driver.h"

#include <cerrno>

#include "filter/file_names.h"
#include "filter/messages.h"
#include "platform/platform.h"

namespace teko {

int finish_run(RunState& state, const std::string& input_name)
{
    if (state.deleted_count == 0) {
        console_print(state.console, nothing_deleted_text);
        return platform::remove_file(work_file_name) == 0 ? 0 : -1;
    }
    console_print(state.console, deleted_count_text, {state.deleted_count});
    // The summary is out before any file moves, whatever the renames do.
    flush_text_writer(state.console.out);
    return replace_input(state, input_name, work_file_name);
}

int replace_input(RunState& state, const std::string& input_name, const std::string& work_name)
{
    std::string backup_name = backup_name_for(input_name);
    // Neither rename ever replaces, so an existing backup survives, and a
    // name that is its own backup simply fails here.
    if (platform::rename_no_replace(input_name, backup_name) != 0) {
        std::string reason = platform::error_text(errno);
        if (state.several_inputs)
            console_print(state.console, backup_refused_text, {SystemName{input_name}, SystemName{backup_name}, reason});
        else
            console_print(state.console, input_kept_text, {SystemName{input_name}, SystemName{work_name}});
        return -1;
    }
    if (platform::rename_no_replace(work_name, input_name) == 0)
        return 0;
    std::string reason = platform::error_text(errno);
    // The work file could not follow (another file system, for one): the
    // input goes back to its own name rather than leave that name empty.
    bool back = platform::rename_no_replace(backup_name, input_name) == 0;
    if (state.several_inputs && back)
        console_print(state.console, placing_refused_text, {SystemName{input_name}, reason});
    else if (state.several_inputs)
        console_print(state.console, placing_refused_moved_text,
                      {SystemName{input_name}, SystemName{backup_name}, SystemName{input_name}, reason});
    else if (back)
        console_print(state.console, input_kept_text, {SystemName{input_name}, SystemName{work_name}});
    else
        console_print(state.console, input_moved_text, {SystemName{input_name}, SystemName{backup_name}, SystemName{work_name}});
    return -1;
}

}  // namespace teko
