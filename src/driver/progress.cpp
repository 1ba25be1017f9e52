// What the call has done so far, kept for the two ways it can end before its
// time: the line a signal's handler writes, made again here at every change
// (the handler may only copy it), and what is said when standard output
// fails.
#include "driver/driver.h"

#include <algorithm>

#include "driver/messages.h"
#include "platform/platform.h"

namespace teko {

namespace {

// The handler's buffer is larger; the names listed stop well before it.
constexpr std::size_t names_room = 6000;

// The fixed parts of the line, as standard error takes them, in the order
// of `interrupt_parts`.
enum Part { head, placed_after, unchanged_after, more_between, more_after, left_before, left_after, dry_run, separator, end };
constexpr std::string_view interrupt_parts[] = {
    interrupted_text,           interrupted_placed_text,     interrupted_unchanged_text,
    interrupted_more_text,      interrupted_more_after_text, interrupted_left_text,
    interrupted_left_after_text, interrupted_dry_run_text,   interrupted_separator_text,
    "\n",
};

void append_count(std::string& line, std::uint64_t count)
{
    CountDigits digits;
    line += format_count(count, digits);
}

void publish(RunState& state)
{
    CallProgress& progress = state.progress;
    const std::vector<std::string>& parts = progress.parts;
    if (parts.empty())
        return;
    std::string& line = progress.line;
    line.clear();
    line += parts[head];
    if (progress.dry_run) {
        line += parts[dry_run];
    } else {
        append_count(line, progress.placed);
        line += parts[placed_after];
        std::size_t listed = 0;
        for (const auto& waiting : progress.waiting) {
            if (listed > 0 && line.size() + waiting.second.size() > names_room)
                break;
            if (listed > 0)
                line += parts[separator];
            line += waiting.second;
            ++listed;
        }
        if (listed == progress.waiting.size() && listed > 0) {
            line += parts[unchanged_after];
        } else if (listed > 0) {
            line += parts[more_between];
            append_count(line, progress.waiting.size() - listed);
            line += parts[more_after];
        }
        if (progress.names_left > 0) {
            line += parts[left_before];
            append_count(line, progress.names_left);
            line += parts[left_after];
        }
    }
    line += parts[end];
    platform::set_interrupt_line(line);
}

}  // namespace

std::string error_stream_text(const Console& console, std::string_view format,
                              std::initializer_list<FormatArgument> arguments)
{
    std::string text;
    Console into;
    into.errors_utf8 = console.errors_utf8;
    into.errors_terminal = console.errors_terminal;
    open_memory_writer(into.errors, text, 4096);
    console_warn_only(into, format, arguments);
    close_text_writer(into.errors);
    return text;
}

void start_progress(RunState& state, bool dry_run, std::uint64_t names)
{
    CallProgress& progress = state.progress;
    progress.dry_run = dry_run;
    progress.names_left = names;
    progress.parts.clear();
    for (std::string_view part : interrupt_parts)
        progress.parts.push_back(error_stream_text(state.console, part, {}));
    platform::catch_ending_signals();
    publish(state);
}

void progress_opened(RunState& state, const std::string& name)
{
    CallProgress& progress = state.progress;
    if (progress.names_left > 0)
        --progress.names_left;
    progress.waiting.emplace_back(name, error_stream_text(state.console, "%s", {SystemName{name}}));
    publish(state);
}

void progress_ended(RunState& state, const std::string& name, bool placed)
{
    CallProgress& progress = state.progress;
    auto found = std::find_if(progress.waiting.begin(), progress.waiting.end(),
                              [&](const auto& waiting) { return waiting.first == name; });
    if (found != progress.waiting.end())
        progress.waiting.erase(found);
    if (placed)
        ++progress.placed;
    publish(state);
}

}  // namespace teko
