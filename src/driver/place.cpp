// The end of a run: the work file thrown away or put in the input's place
// with the input kept under its backup name, then the summary of what was
// done.
#include "driver/driver.h"

#include "driver/messages.h"
#include "filter/file_names.h"
#include "platform/platform.h"

namespace teko {

Outcome finish_run(RunState& state, RunFiles& files, std::uint64_t deleted_count, PlacingWindow* window)
{
    if (deleted_count == 0) {
        if (state.progress.several && state.console.quiet)
            console_print(state.console, input_header_text, {SystemName{files.given_name}});
        console_print(state.console, nothing_deleted_text);
        std::string work_name = files.work.directory_path + "/" + files.work.hidden_name;
        int error = platform::discard_work_file(files.work);
        if (error != 0)
            console_warn(state.console, remove_failure_text, {SystemName{work_name}, SystemName{platform::error_text(error)}});
        // The report is the record of what the run found: when it cannot be
        // written, the run fails.
        flush_text_writer(state.console.out);
        return error != 0 || state.console.out.error != 0 ? Outcome::failed : Outcome::done;
    }
    // The report is out before any file moves, and nothing is placed when
    // it could not be written. The summary waits for the placing: only
    // then is it known whether the lines are gone from the log.
    flush_text_writer(state.console.out);
    if (state.console.out.error != 0) {
        platform::discard_work_file(files.work);
        return Outcome::failed;
    }
    files.deleted_count = deleted_count;
    if (window != nullptr)
        return defer_placing(state, *window, files);
    return replace_input(state, files);
}

void say_summary(RunState& state, const RunFiles& files, bool placed, bool header)
{
    if (header)
        console_print(state.console, input_header_text, {SystemName{files.given_name}});
    if (placed) {
        console_print(state.console, deleted_count_text, {files.deleted_count});
        // Where the series decides the name, the summary names it: x.LOG
        // and x.TXT share one.
        if (state.backup_control != BackupControl::simple)
            console_print(state.console, backup_named_text, {SystemName{files.given_name}, SystemName{files.backup_name}});
        state.progress.cleaned_unshown.emplace_back(files.given_name, files.deleted_count);
        state.progress.backups_made.emplace_back(files.backup_name, files.given_name);
    } else {
        console_print(state.console, not_replaced_count_text, {files.deleted_count, SystemName{files.given_name}});
    }
}

bool log_was_placed(platform::PlaceStep step)
{
    return platform::names_changed(step) || step == platform::PlaceStep::not_synced;
}

std::string backup_made_by(const RunState& state, const std::string& backup)
{
    for (const auto& made : state.progress.backups_made)
        if (same_entry(made.first, backup))
            return made.second;
    return {};
}

// What went wrong in the placing is said on standard error, after the
// summary that says whether the log was replaced.
Outcome replace_input(RunState& state, RunFiles& files)
{
    // The lock goes with the descriptor, which the placing closes: on some
    // systems a file open here cannot be given a new name.
    int held = files.held_input;
    files.held_input = -1;
    platform::PlaceResult result;
    bool placed = false;
    {
        // A signal must not fall between the placing and the line that
        // counts it.
        platform::EndingSignalsHeld held_signals;
        std::string first = backup_name_for(files.input_name);
        result = platform::place_work_file(files.work, files.input_name, files.backup_name, held, files.input, true,
                                           backup_series(files, first));
        placed = log_was_placed(result.step);
        progress_ended(state, files.given_name, placed);
    }
    std::string chosen = take_backup_made(files, result);
    std::string shared = result.step == platform::PlaceStep::backup_taken ? backup_made_by(state, files.backup_name) : "";
    // Quiet, among several names, the header waited for the summary.
    say_summary(state, files, placed, state.progress.several && state.console.quiet);
    if (!chosen.empty())
        say_backup_moved(state.console, chosen, files);
    return say_placing(state.console, files, result, shared);
}

platform::BackupSeries backup_series(const RunFiles& files, const std::string& first)
{
    if (files.backup_numbered)
        return {first, files.series_highest, next_backup_in_series};
    return {};
}

std::string take_backup_made(RunFiles& files, const platform::PlaceResult& result)
{
    if (result.backup.empty() || platform::same_name(result.backup, files.backup_name))
        return {};
    std::string chosen = files.backup_name;
    files.backup_name = result.backup;
    return chosen;
}

void say_backup_moved(Console& console, const std::string& chosen, const RunFiles& files)
{
    console_warn(console, backup_moved_text, {SystemName{chosen}, SystemName{files.backup_name}});
}

namespace {

// Where the original text is after a step that moved nothing, or that was
// taken back: under its own name, or, where its name reaches it no more,
// under the name the placing found it at. Returns the outcome: a log whose
// name no longer holds its text is a failure.
Outcome say_where_input_is(Console& console, const RunFiles& files, const platform::PlaceResult& result,
                           Outcome unchanged)
{
    if (result.input_at.empty() && !result.input_lost) {
        console_warn(console, input_unchanged_text, {SystemName{files.input_name}});
        return unchanged;
    }
    console_warn(console, input_name_elsewhere_text, {SystemName{files.input_name}});
    if (result.input_lost)
        console_warn(console, input_name_lost_text);
    else
        console_warn(console, input_at_backup_text, {SystemName{result.input_at}});
    return Outcome::failed;
}

}  // namespace

namespace {

Outcome say_step(Console& console, const RunFiles& files, const platform::PlaceResult& result,
                 const std::string& shared_with)
{
    const SystemName input{files.input_name};
    const SystemName backup{files.backup_name};
    std::string reason = result.error != 0 ? platform::error_text(result.error) : "";
    switch (result.step) {
    case platform::PlaceStep::placed:
        return Outcome::done;
    case platform::PlaceStep::input_changed:
        console_warn(console, input_changed_text, {input});
        if (files.unlocked)
            console_warn(console, no_locks_text, {input});
        if (result.input_at.empty() && !result.input_lost)
            return Outcome::not_placed;
        return say_where_input_is(console, files, result, Outcome::not_placed);
    case platform::PlaceStep::backup_taken:
        console_warn(console, backup_exists_text, {backup});
        console_warn(console, input_unchanged_text, {input});
        if (files.unlocked)
            console_warn(console, no_locks_text, {input});
        if (shared_with.empty())
            console_warn(console, move_backup_text, {backup});
        else
            console_warn(console, backup_shared_text, {backup, SystemName{shared_with}, SystemName{files.given_name}});
        if (!files.backup_numbered)
            console_warn(console, numbered_hint_text);
        return Outcome::not_placed;
    case platform::PlaceStep::backup_failed:
        console_warn(console, backup_failure_text, {backup, SystemName{reason}});
        console_warn(console, input_unchanged_text, {input});
        return Outcome::not_placed;
    case platform::PlaceStep::input_is_backup:
        console_warn(console, input_is_own_backup_text, {input});
        if (result.left_name.empty())
            console_warn(console, input_unchanged_text, {input});
        else
            console_warn(console, input_at_backup_text, {SystemName{result.left_name}});
        console_warn(console, rename_input_text);
        return Outcome::not_placed;
    case platform::PlaceStep::work_replaced:
        console_warn(console, work_replaced_text);
        if ((!result.input_at.empty() || result.input_lost) && result.error != 0)
            console_warn(console, other_file_at_input_text, {input, SystemName{reason}});
        say_where_input_is(console, files, result, Outcome::failed);
        return Outcome::failed;
    case platform::PlaceStep::placing_failed:
        console_warn(console, placing_failure_text, {input, SystemName{reason}});
        return say_where_input_is(console, files, result, Outcome::not_placed);
    case platform::PlaceStep::input_left_at_backup:
        console_warn(console, placing_failure_text, {input, SystemName{reason}});
        if (result.input_lost)
            console_warn(console, input_name_lost_text);
        else
            console_warn(console, input_at_backup_text, {result.input_at.empty() ? backup : SystemName{result.input_at}});
        return Outcome::not_placed;
    case platform::PlaceStep::other_file_kept:
        console_warn(console, other_file_kept_text, {input, SystemName{result.left_name}});
        console_warn(console, input_at_backup_text, {backup});
        return Outcome::failed;
    case platform::PlaceStep::changed_when_placed:
        if (result.error != 0)
            console_warn(console, changed_when_placed_text, {input, SystemName{reason}});
        else
            console_warn(console, changed_when_placed_no_undo_text, {input});
        if (result.input_lost) {
            console_warn(console, filtered_text_at_text, {input});
            console_warn(console, input_name_lost_text);
        } else {
            console_warn(console, texts_after_change_text,
                          {input, result.input_at.empty() ? backup : SystemName{result.input_at}});
        }
        return Outcome::failed;
    case platform::PlaceStep::access_not_carried:
        console_warn(console, access_not_carried_text, {input, SystemName{reason}});
        console_warn(console, both_in_place_text, {input, backup});
        return Outcome::failed;
    case platform::PlaceStep::hidden_name_left:
        console_warn(console, hidden_name_left_text, {SystemName{result.left_name}, SystemName{reason}, backup});
        console_warn(console, both_in_place_text, {input, backup});
        return Outcome::failed;
    case platform::PlaceStep::not_synced:
        console_warn(console, directory_sync_failure_text, {SystemName{reason}});
        console_warn(console, both_in_place_text, {input, backup});
        return Outcome::failed;
    }
    return Outcome::failed;
}

}  // namespace

Outcome say_placing(Console& console, const RunFiles& files, const platform::PlaceResult& result,
                    const std::string& shared_with)
{
    Outcome outcome = say_step(console, files, result, shared_with);
    // The backup name this run made for a log it then left as it was: a
    // second name of the log, which the next run would take for an earlier
    // original. Said, so that the user knows it is the same text.
    if (result.backup_left != 0)
        console_warn(console, backup_left_text,
                     {SystemName{files.backup_name}, SystemName{platform::error_text(result.backup_left)},
                      SystemName{files.input_name}});
    return outcome;
}

}  // namespace teko
