// The end of a dry run: what a real run would do with the file, said and
// checked as far as that can be done without writing anything.
#include "driver/driver.h"

#include <cerrno>

#include "filter/file_names.h"
#include "driver/messages.h"
#include "filter/messages.h"
#include "platform/platform.h"

namespace teko {

bool same_entry(const std::string& a, const std::string& b)
{
    if (!platform::same_name(platform::file_part(a), platform::file_part(b)))
        return false;
    platform::FileIdentity directory_a;
    platform::FileIdentity directory_b;
    // If either directory can't be looked up, there is no identity to compare and the whole paths
    // decide.
    if (!platform::path_identity(directory_of(a).c_str(), directory_a) ||
        !platform::path_identity(directory_of(b).c_str(), directory_b))
        return platform::same_name(a, b);
    return platform::same_file(directory_a, directory_b);
}

namespace {

// A linear scan by same_entry rather than by string, so an entry recorded under another spelling
// of its directory is still found.
bool among(const std::vector<std::string>& entries, const std::string& path)
{
    for (const std::string& entry : entries)
        if (same_entry(entry, path))
            return true;
    return false;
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

bool predict_cleaned_again(RunState& state, const RunFiles& files, const CallChanges& changes)
{
    // The input name has its links resolved, so a log given a second time through a link is
    // recognised too.
    if (!among(changes.cleaned, files.input_name))
        return false;
    console_print(state.console, cleaned_in_call_text, {SystemName{files.input_name}});
    console_print(state.console, nothing_deleted_text);
    return true;
}

Outcome finish_dry_run(RunState& state, const RunFiles& files, std::uint64_t deleted_count, CallChanges& changes)
{
    // Returns before anything is added to `changes`: a log left as it is takes no backup name from
    // later runs.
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
    // Only a successful lookup counts as taken; a lookup that fails for whatever reason lets the
    // run go on as if the name were free.
    if (platform::path_identity(backup_name.c_str(), found)) {
        // The result is dropped because the hint has to follow the messages; the same outcome is
        // returned below.
        refuse(backup_exists_text, backup_name, "", Outcome::not_placed);
        if (!files.backup_numbered)
            console_warn(state.console, numbered_hint_text);
        return Outcome::not_placed;
    }
    // A dry run creates no backups, so the disk can't show this clash: with simple names, 0416.LOG
    // and 0416.TXT both lead to 0416.SAV, and the second is refused here.
    if (among(changes.backups, backup_name))
        return refuse(backup_taken_in_call_text, backup_name, "", Outcome::not_placed);
    console_print(state.console, would_delete_text, {deleted_count});
    // Recorded only once both checks have passed, so a refused run neither claims the backup name
    // nor makes predict_cleaned_again treat its input as cleaned.
    changes.backups.push_back(backup_name);
    changes.cleaned.push_back(input_name);
    console_print(state.console, would_place_text, {SystemName{input_name}, SystemName{backup_name}, SystemName{input_name}});
    return Outcome::done;
}

}  // namespace teko
