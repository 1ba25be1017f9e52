// The console: exact help-screen bytes in both encodings, the formatted
// print's conversions, and a Shift_JIS form for every program text.
#include "textio/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <string>

#include "driver/driver.h"
#include "driver/messages.h"
#include "filter/messages.h"
#include "filter/records.h"
#include "line_oracle.h"
#include "test_support.h"
#include "textio/encoding.h"

namespace teko {
namespace {

using test::MemoryRun;

// A MemoryRun built without an argument has both utf8 flags false, so this is the Shift_JIS form.
// The pattern file's path is passed in as a constant because it appears on the screen, and the
// real path would differ between machines. The comparison covers every byte, so a change to the
// help text needs the fixtures changed with it.
TEST(Console, help_screen_is_the_fixed_shift_jis_bytes)
{
    MemoryRun run;
    show_help(run.state, test::help_fixture_pattern_file);
    EXPECT_EQ(run.console(), test::help_fixture("help.sjis"));
}

TEST(Console, help_screen_in_utf8_for_a_utf8_console)
{
    MemoryRun run(true);
    show_help(run.state, test::help_fixture_pattern_file);
    EXPECT_EQ(run.console(), test::help_fixture("help.utf8"));
}

// One format with its single argument. The expected text is a std::string so that console_line_end
// can be joined into it.
struct FormatCase {
    const char* format;
    FormatArgument argument;
    std::string expected;
};

TEST(Console, formatted_print_passes_arguments_through)
{
    // A line feed comes out as console_line_end whether it stands in the format or in a %s
    // argument. The largest 64-bit value must print in full, so %d may not narrow or sign its
    // argument. The pair 82 A0 goes through unconverted.
    const FormatCase cases[] = {
        {"%d: x\n", std::uint64_t{12}, "12: x" + std::string(console_line_end)},
        {"%d|", std::uint64_t{18446744073709551615ull}, "18446744073709551615|"},
        {"%s|", ">next", ">next|"},
        {"%s|", "\x82\xa0\n", "\x82\xa0" + std::string(console_line_end) + "|"},
    };
    for (const FormatCase& c : cases) {
        // console() returns all that its run has written, so each case needs a run of its own.
        MemoryRun run;
        console_print(run.state.console, c.format, {c.argument});
        EXPECT_EQ(run.console(), c.expected) << c.format;
    }
}

TEST(Console, report_line_is_number_colon_and_padded_excerpt)
{
    // An ordinary line, an empty one, one longer than the 70 bytes of an excerpt and without a
    // line feed, and one in Shift_JIS.
    const std::string lines[] = {">next\n", "\n", std::string(90, 'q'), "\x82\xa0\x82\xa2\n"};
    // Every width the number can have, at the edges where it gains a digit
    // and where it leaves 32 bits.
    std::vector<std::uint64_t> numbers = {0, 32768, 4294967295u, 4294967296u, UINT64_MAX};
    // Adds the last number of each width and the first of the next: 9 and 10, then 99 and 100, up
    // to 10^19 - 1 and 10^19. The bound is UINT64_MAX / 10 so that ten * 10 cannot overflow; the
    // last round has ten at 10^18.
    for (std::uint64_t ten = 1; ten <= UINT64_MAX / 10; ten *= 10) {
        numbers.push_back(ten * 10 - 1);
        numbers.push_back(ten * 10);
    }
    for (std::uint64_t number : numbers) {
        for (const std::string& line : lines) {
            Excerpt excerpt;
            RecordBuffer record = test::record_of(line);
            make_excerpt(record, excerpt);
            MemoryRun run;
            print_report_line(run.state.console, number, excerpt);
            EXPECT_EQ(run.console(), test::oracle_report_line(number, test::oracle_text(line).substr(0, 70)));
        }
    }
}

TEST(Console, every_program_text_has_a_shift_jis_form)
{
    // The list is kept by hand: a new program text is checked only once it is added here.
    const std::string_view texts[] = {
        nothing_deleted_text,      deleted_count_text,      read_failure_text,         open_failure_text,
        carriage_returns_only_text, input_unchanged_text,    input_at_backup_text,      both_in_place_text,
        output_is_file_text,       errors_into_file_text,   input_is_own_backup_text,  rename_input_text,
        input_locked_text,         lock_failure_text,       input_read_failure_text,   work_create_failure_text,
        owner_not_kept_text,       write_failure_text,      console_failure_text,      remove_failure_text,
        input_changed_text,        backup_exists_text,      move_backup_text,          backup_failure_text,
        work_replaced_text,        placing_failure_text,    other_file_kept_text,      directory_sync_failure_text,
        input_in_use_text,         close_other_program_text, unknown_option_text,     missing_argument_text,
        unexpected_argument_text,  standard_input_among_names_text, names_left_text, second_forms_text,
        would_delete_text,         would_place_text,        backup_taken_in_call_text, would_keep_text,
        standard_input_failure_text, standard_output_failure_text, output_is_input_text, input_finished_text,
        open_failure_reason_text,  not_a_file_text,         pattern_file_not_own_text, pattern_file_open_to_others_text,
        pattern_file_too_large_text};
    for (std::string_view text : texts) {
        std::string converted;
        EXPECT_TRUE(utf8_to_shift_jis(text, converted)) << text;
    }
    std::string converted;
    ASSERT_TRUE(utf8_to_shift_jis("\n  %d 行が一致し削除しました。\n", converted));
    // The %d comes through unchanged, so a converted text still works as a format. A second byte
    // may be an ASCII value: 行 becomes 8D 73, and 73 alone is the letter s.
    EXPECT_EQ(converted, "\n  %d \x8d\x73\x82\xaa\x88\xea\x92\x76\x82\xb5\x8d\xed\x8f\x9c\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\n");
}

TEST(Console, names_are_shown_as_the_console_can_show_them)
{
    struct Case {
        const char* what;
        std::string name;
        bool utf8;
        std::string shown;
    };
    // One question mark stands for a whole character: 한é is five bytes of UTF-8 and becomes two
    // marks. Of 85 40, only the lead byte is replaced, and 40 is read again as @. In 95 5C the
    // second byte has the value of a backslash but belongs to 表.
    const Case cases[] = {
        {"ASCII either way", "a.LOG", false, "a.LOG"},
        {"UTF-8 on a UTF-8 console", "日記.LOG", true, "日記.LOG"},
        {"Shift_JIS read as CP932 on a UTF-8 console", "\x93\xfa\x8b\x4c.LOG", true, "日記.LOG"},
        {"a byte CP932 lacks", "\x85\x40.LOG", true, "?@.LOG"},
        {"UTF-8 converted on a Shift_JIS console", "日記.LOG", false, "\x93\xfa\x8b\x4c.LOG"},
        {"the second byte 0x5C kept whole", "表.LOG", false, "\x95\x5c.LOG"},
        {"what Shift_JIS lacks", "한é.LOG", false, "??.LOG"},
        {"Shift_JIS on a Shift_JIS console", "\x93\xfa\x8b\x4c.LOG", false, "\x93\xfa\x8b\x4c.LOG"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readable_name(c.name, c.utf8), c.shown) << c.what;
}

TEST(Console, control_bytes_are_hidden_on_a_terminal_one_question_mark_a_character)
{
    struct Case {
        std::string text;
        bool utf8;
        std::string shown;
    };
    // The tab stays, while ESC, DEL, CR and LF become question marks. C2 9B is one character in
    // two bytes, so it shrinks to one mark. Its literal is split because the digits 31 would
    // otherwise be read as part of the \x9b escape.
    const Case cases[] = {
        {"a\x1b[2Jb\tc\x7f", true, "a?[2Jb\tc?"},
        {"x\ry\nz", false, "x?y?z"},
        {"\xc2\x9b" "31m\xc2\xa0", true, "?31m\xc2\xa0"},   // CSI as C1, then a no-break space
        {"\x81\x9b\x95\x5c", false, "\x81\x9b\x95\x5c"},        // Shift_JIS whose bytes look like C1
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // The bytes are changed in place and the new length is returned, so the string must be cut
        // to it: the third case goes from 7 bytes to 6.
        text.resize(hide_control_bytes(reinterpret_cast<unsigned char*>(text.data()), text.size(), c.utf8));
        EXPECT_EQ(text, c.shown) << testing::PrintToString(c.text);
    }
}

TEST(Console, report_lines_on_a_terminal_hide_control_bytes_and_keep_their_width)
{
    for (bool terminal : {false, true}) {
        Excerpt excerpt;
        RecordBuffer record = test::record_of(">\x1b]0;x\x07\n");
        make_excerpt(record, excerpt);
        MemoryRun run(true);
        run.state.console.terminal = terminal;
        print_report_line(run.state.console, 1, excerpt);
        std::string shown = terminal ? ">?]0;x?" : ">\x1b]0;x\x07";
        // The excerpt is 7 bytes with or without hiding, as each control byte here gives one
        // question mark, so 63 spaces fill the 70 columns both times.
        EXPECT_EQ(run.console(), "    1: " + shown + std::string(70 - 7, ' ') + std::string(console_line_end)) << terminal;
    }
}

}  // namespace
}  // namespace teko
