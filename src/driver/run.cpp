// One run, from the open of its input to the placing of its files. The order
// is fixed: the input is opened and locked before the work file is made. The
// pattern file was read once, for the whole call, before the first run.
#include "driver/driver.h"

#include <cerrno>
#include <vector>

#include "driver/messages.h"
#include "filter/file_names.h"
#include "filter/messages.h"
#include "filter/patterns.h"
#include "filter/records.h"
#include "platform/platform.h"
#include "textio/write_behind.h"

namespace teko {

namespace {

// Times the name is opened again when it reaches another file than the one
// locked: a run that places its file meanwhile changes it once, so a few
// more mean someone keeps replacing it.
constexpr int reopen_tries = 8;

// How much of a work file is written before the system is asked to start
// writing it back: with 8 MiB the final sync of a 256 MiB log on a disk
// waits for a few milliseconds instead of a tenth of a second, and a small
// log asks nothing before its end.
constexpr std::uint64_t write_back_interval = 8 << 20;

// Says a failure on standard error and gives the run's outcome.
Outcome fail_run(RunState& state, std::string_view format, std::initializer_list<FormatArgument> arguments)
{
    console_warn(state.console, format, arguments);
    return Outcome::failed;
}

// How opening the input ended: `opened` false when the file cannot be opened,
// and `error` the reason, or the error of the lock (EWOULDBLOCK: another
// program holds one; ENOLCK: there are no locks, and the run goes on).
struct OpenEnd {
    bool opened = false;
    int error = 0;
};

// Opens the input's directory, then the input in it, and locks it. The
// directory is opened once: the work file, the backup and every name of the
// placing are reached through it, so they lie beside the file opened here.
// The lock is on the file opened, so the name must still reach that file
// once it is held: a run that placed its file meanwhile left the locked one
// under the backup name.
OpenEnd open_and_lock(RunState& state, RunFiles& files)
{
    if (int error = platform::open_run_directory(files.input_name, files.work))
        return {false, error};
    for (int attempt = 0; attempt < reopen_tries; ++attempt) {
        close_text_reader(state.input_file);
        int fd = platform::open_input_in(files.work, files.input_name);
        if (fd < 0)
            return {false, -fd};
        open_text_reader(state.input_file, fd);
        files.held_input = platform::duplicate(state.input_file.fd);
        if (files.held_input < 0)
            return {true, -files.held_input};
        int error = platform::lock_input(files.held_input);
        if (error != 0 && error != ENOLCK)
            return {true, error};
        files.unlocked = error == ENOLCK;
        platform::FileIdentity named;
        if (platform::file_identity(files.held_input, files.input) &&
            platform::entry_identity(files.work, files.input_name, named) && platform::same_file(named, files.input))
            return {true, 0};
        platform::close_file(files.held_input);
        files.held_input = -1;
    }
    return {true, EBUSY};
}

// True when standard output or standard error is the input, said on the
// other one. The stream's file is told from the file a run reads, not from
// where a name leads: what was locked is what the report would be written
// into, and what it was opened as is on hand without another look.
bool output_is_input(RunState& state, const RunFiles& files)
{
    return stream_is_input(state, files.input_name, files.input);
}

}  // namespace

void release_files(RunFiles& files)
{
    platform::discard_work_file(files.work);
    if (files.held_input >= 0)
        platform::close_file(files.held_input);
    files.held_input = -1;
}

Outcome filter_file(RunState& state, const std::string& name, const std::string& target, bool dry_run,
                    CallChanges& changes, PlacingWindow* window)
{
    if (window != nullptr && window->capacity < 2)
        window = nullptr;
    RunFiles files;
    files.given_name = name;
    // A symbolic link is followed to the file it leads to: that file is
    // filtered, its backup and its work file lie beside it, and its name is
    // the one placed, so the link keeps leading to the log.
    files.input_name = target;
    OpenEnd locked = files.input_name.empty() ? OpenEnd{false, ENOENT} : open_and_lock(state, files);
    // Descriptors that waiting runs hold are given to this one rather than
    // have it fail.
    while (make_room(state, window, locked.error))
        locked = open_and_lock(state, files);
    if (!locked.opened && locked.error == EBUSY) {
        release_files(files);
        console_warn(state.console, input_in_use_text, {SystemName{files.input_name}});
        return fail_run(state, close_other_program_text, {});
    }
    if (!locked.opened) {
        release_files(files);
        // The name as typed, and why: a typo, another case, a file held open.
        // Only files are read: a FIFO or a device is refused as no file.
        int error = locked.error != 0 ? locked.error : ENOENT;
        if (error == EINVAL)
            return fail_run(state, not_a_file_text, {SystemName{name}});
        return fail_run(state, open_failure_reason_text, {SystemName{name}, SystemName{platform::error_text(error)}});
    }
    if (locked.error != 0) {
        release_files(files);
        if (locked.error == EWOULDBLOCK) {
            console_warn(state.console, input_locked_text, {SystemName{files.input_name}});
            return fail_run(state, close_other_program_text, {});
        }
        return fail_run(state, lock_failure_text, {SystemName{files.input_name}, SystemName{platform::error_text(locked.error)}});
    }
    // Checked again for this name as it is now: report lines written into
    // the input would end up in the new file.
    if (output_is_input(state, files)) {
        release_files(files);
        return Outcome::failed;
    }
    // A small log is read in a block no larger than itself.
    fit_reader_to(state.input_file, files.input.size);
    files.backup_name = backup_name_for(files.input_name);
    if (platform::same_name(files.backup_name, files.input_name)) {
        release_files(files);
        console_warn(state.console, input_is_own_backup_text, {SystemName{files.input_name}});
        return fail_run(state, rename_input_text, {});
    }
    if (!check_replaceable(state, files, dry_run)) {
        release_files(files);
        return Outcome::failed;
    }
    if (dry_run) {
        if (predict_cleaned_again(state, files, changes)) {
            release_files(files);
            return Outcome::done;
        }
        // Every line still goes through the loop, into nothing.
        open_text_writer(state.work_file, -1);
        FilterResult filtered = filter_records(state.input_file, state.work_file, state.console, state.patterns);
        if (filtered.carriage_returns_only)
            console_warn(state.console, carriage_returns_only_text);
        int read_error = state.input_file.error;
        close_text_reader(state.input_file);
        if (filtered.deleted_count > 0)
            choose_backup_name(state.backup_control, files, changes);
        Outcome outcome = read_error != 0 ? Outcome::failed
                                          : finish_dry_run(state, files, filtered.deleted_count, changes);
        release_files(files);
        if (read_error != 0)
            return fail_run(state, input_read_failure_text,
                            {SystemName{files.input_name}, SystemName{platform::error_text(read_error)}});
        return outcome;
    }

    platform::CreateNotes notes;
    int create_error;
    while ((create_error = platform::create_work_file(files.input_name, files.held_input, files.work, notes)) != 0 &&
           make_room(state, window, create_error))
        notes = {};
    if (int error = create_error) {
        release_files(files);
        console_warn(state.console, work_create_failure_text,
                      {SystemName{files.work.directory_path}, SystemName{platform::error_text(error)}});
        return fail_run(state, input_unchanged_text, {SystemName{files.input_name}});
    }
    files.work.unlocked = files.unlocked;
    if (!notes.owner_kept)
        console_warn(state.console, owner_not_kept_text,
                      {SystemName{files.input_name}, SystemName{platform::error_text(notes.owner_error)}});
    int writer_fd = platform::duplicate(files.work.fd);
    while (writer_fd < 0 && make_room(state, window, -writer_fd))
        writer_fd = platform::duplicate(files.work.fd);
    if (writer_fd < 0) {
        release_files(files);
        console_warn(state.console, write_failure_text, {SystemName{platform::error_text(-writer_fd)}});
        return fail_run(state, input_unchanged_text, {SystemName{files.input_name}});
    }
    // No larger a block than the input: its kept lines are no more.
    open_text_writer(state.work_file, writer_fd, writer_block_for(files.input.size));
    state.work_file.counts.write_back_every = write_back_interval;
    // A large log is written by a second thread while this one filters it,
    // where a second processor can run it.
    if (files.input.size >= write_behind_from) {
        if (state.processors == 0)
            state.processors = platform::usable_processors();
        if (state.processors >= 2)
            start_write_behind(state.work_file);
    }

    FilterResult filtered = filter_records(state.input_file, state.work_file, state.console, state.patterns);
    if (filtered.carriage_returns_only)
        console_warn(state.console, carriage_returns_only_text);

    int read_error = state.input_file.error;
    close_text_reader(state.input_file);
    int write_error = close_text_writer(state.work_file) ? 0 : state.work_file.error;
    files.work_size = state.work_file.counts.written;
    // Its times, then its data and times on disk, before any name changes:
    // a power loss must not leave the input's name on an empty file. A run
    // whose placing waits has its data synced with the window's.
    if (write_error == 0 && read_error == 0 && filtered.deleted_count > 0)
        write_error = window != nullptr ? platform::stamp_work_file(files.work, files.input)
                                        : platform::seal_work_file(files.work, files.input);
    // An incomplete work file must never take the input's place.
    if (read_error != 0 || write_error != 0) {
        release_files(files);
        if (read_error != 0)
            console_warn(state.console, input_read_failure_text,
                          {SystemName{files.input_name}, SystemName{platform::error_text(read_error)}});
        else
            console_warn(state.console, write_failure_text, {SystemName{platform::error_text(write_error)}});
        return fail_run(state, input_unchanged_text, {SystemName{files.input_name}});
    }
    // Chosen now, as the last of the run before its placing, and kept from
    // the runs after it in this call, whose placing may wait with its own.
    if (filtered.deleted_count > 0)
        choose_backup_name(state.backup_control, files, changes);
    Outcome outcome = finish_run(state, files, filtered.deleted_count, window);
    release_files(files);
    return outcome;
}

namespace {

// Which files standard output and standard error write, where they can be
// told.
struct StreamFiles {
    const platform::FileIdentity& output;
    const platform::FileIdentity& errors;
    bool output_known;
    bool errors_known;
};

StreamFiles stream_files(RunState& state)
{
    if (!state.stream_identities_read) {
        state.output_identity_known =
            state.console.out.fd >= 0 && platform::file_identity(state.console.out.fd, state.output_identity);
        state.errors_identity_known = platform::file_identity(platform::error_descriptor(), state.errors_identity);
        state.stream_identities_read = true;
    }
    return {state.output_identity, state.errors_identity, state.output_identity_known, state.errors_identity_known};
}

// True when a stream writes into `input`, the file `target` names, said on
// the other one.
bool stream_is(RunState& state, const StreamFiles& streams, const std::string& target,
               const platform::FileIdentity& input)
{
    bool into_output = streams.output_known && platform::same_file(streams.output, input);
    bool into_errors = streams.errors_known && platform::same_file(streams.errors, input);
    // Said on the stream that is not the file; where both are, nothing
    // can be said without writing into it.
    // Standard output is not flushed here: what waits in it would go
    // into the input.
    if (into_output && !into_errors)
        console_warn_only(state.console, output_is_file_text, {SystemName{target}});
    else if (into_errors && !into_output)
        console_print(state.console, errors_into_file_text, {SystemName{target}});
    return into_output || into_errors;
}

}  // namespace

bool stream_is_input(RunState& state, const std::string& target, const platform::FileIdentity& input)
{
    return stream_is(state, stream_files(state), target, input);
}

std::vector<NamedFile> look_up_names(const std::vector<std::string>& names)
{
    std::vector<NamedFile> named;
    named.reserve(names.size());
    for (const std::string& name : names) {
        NamedFile file;
        file.name = name;
        file.target = platform::final_target(name);
        file.found = !file.target.empty() && platform::path_identity(file.target.c_str(), file.identity);
        named.push_back(std::move(file));
    }
    return named;
}

bool streams_are_not_inputs(RunState& state, const std::vector<NamedFile>& named)
{
    StreamFiles streams = stream_files(state);
    for (const NamedFile& file : named)
        if (file.found && stream_is(state, streams, file.target, file.identity))
            return false;
    return true;
}

}  // namespace teko
