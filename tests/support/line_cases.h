// The line cases: a log, the matching texts, and what the line rule makes of
// them, written once. The unit tests run each in memory over every block
// size and every way the matcher can be built; the end-to-end tests run the
// program once over a log assembled from them all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace teko::test {

// A deleted line as the report shows it: its number and its excerpt (the
// first 70 bytes of its text).
struct Report {
    std::uint64_t number;
    std::string shown;
};

struct LineCase {
    const char* name;
    std::vector<std::string> entries;   // matching texts
    std::string input;
    std::string work;                   // what is left of the input
    std::vector<Report> reports;
    // False for a case that cannot stand inside a log assembled from
    // several: one that keeps a line some other case's entry begins, or one
    // that is about the start of a log.
    bool joins = true;
};

inline const std::vector<LineCase>& line_cases()
{
    using namespace std::string_literals;
    const std::string x119(119, 'x');
    const std::string mark = "\xEF\xBB\xBF";
    static const std::vector<LineCase> cases = {
        {"one_blank_after_a_match_goes", {">next"}, ">next\r\n\r\n\r\ntext\r\n", "\r\ntext\r\n",
         {{1, ">next"}, {2, ""}}},
        {"matches_in_a_row_then_blank", {">next"}, ">next\n>next\n\nkept\n", "kept\n",
         {{1, ">next"}, {2, ">next"}, {3, ""}}},
        {"blank_at_start_or_after_kept_line_stays", {">next"}, "\na\n\n", "\na\n\n", {}},
        {"prefix_match_only_at_the_start", {">next"}, ">nextpage\nx>next\n>nex\n", "x>next\n>nex\n",
         {{1, ">nextpage"}}},
        {"a_line_that_differs_from_an_entry_in_its_last_byte_is_kept", {">next"}, ">nexu\n>next\n>nexs page\n",
         ">nexu\n>nexs page\n", {{2, ">next"}}},
        // A kept line ends what a match began, whichever way it is told apart:
        // by its first byte, or (among many entries) by its first four.
        {"a_kept_line_between_a_match_and_a_blank_keeps_the_blank", {">next"}, ">next\nkept\n\n>next\n>nope\n\n",
         "kept\n\n>nope\n\n", {{1, ">next"}, {4, ">next"}}},
        {"blank_after_blank_deletion_is_tested_normally", {">next"}, ">next\n\n\n>next\n", "\n",
         {{1, ">next"}, {2, ""}, {4, ">next"}}},
        {"spaces_and_case_count", {"  >next", "ABC"}, ">next\n  >next\nabc\nABCD\n", ">next\nabc\n",
         {{2, "  >next"}, {4, "ABCD"}}, false},
        {"spaces_alone_are_not_a_blank_line", {">next"}, ">next\n \n", " \n", {{1, ">next"}}},
        {"empty_entry_deletes_everything", {""}, "a\n\nb", "", {{1, "a"}, {2, ""}, {3, "b"}}},
        {"no_entries_keep_everything", {}, "a\r\n\r\n", "a\r\n\r\n", {}},
        {"empty_input", {">next"}, "", "", {}},
        {"shift_jis_compared_byte_for_byte", {"\x81\x84"}, "\x81\x84\x82\xa0\n\x81\x85\n", "\x81\x85\n",
         {{1, "\x81\x84\x82\xa0"}}},
        {"excerpt_stops_at_70_bytes", {"L"}, "L" + std::string(100, 'x') + "\n", "",
         {{1, "L" + std::string(69, 'x')}}},
        {"nul_bytes_are_carried_through", {"a\0b"s}, "a\0bc\na\0c\n"s, "a\0c\n"s, {{1, "a\0bc"s}}},
        // Every kept line as it came: its own line end, its CRs, a 0x1A.
        {"each_kept_line_keeps_its_own_line_end", {">next"}, "lf\ncrlf\r\n>next\r\r\n\r\r\ncrcrlf\r\r\nlast",
         "lf\ncrlf\r\ncrcrlf\r\r\nlast", {{3, ">next"}, {4, ""}}},
        {"an_lf_log_keeps_its_line_ends", {">next"}, "one\n>next\n\ntwo\n>next (Q)uit\nthree\n",
         "one\ntwo\nthree\n", {{2, ">next"}, {3, ""}, {5, ">next (Q)uit"}}},
        {"lone_carriage_returns_stay_in_kept_lines", {">next"}, "a\rb\r\n\r>next\n\r\n\rx\r\r", "a\rb\r\n\rx\r\r",
         {{2, ">next"}, {3, ""}}},
        {"carriage_returns_are_no_part_of_the_match", {">next"}, ">ne\rxt page\r\n>n\r\rext\n>nex\r\n", ">nex\r\n",
         {{1, ">next page"}, {2, ">next"}}},
        {"carriage_returns_in_each_of_the_first_four_bytes_are_passed_over", {"abcd"},
         "\rabcd\na\rbcd\nab\rcd\nabc\rd\nabcd\r\nabc\r\n", "abc\r\n",
         {{1, "abcd"}, {2, "abcd"}, {3, "abcd"}, {4, "abcd"}, {5, "abcd"}}},
        {"carriage_returns_past_the_entry_are_left_out_of_the_report", {">next"},
         ">next pa\rge\r\n>next" + std::string(60, 'y') + "\r\r" + std::string(20, 'z') + "\r\nkept\r\n", "kept\r\n",
         {{1, ">next page"}, {2, ">next" + std::string(60, 'y') + std::string(5, 'z')}}},
        {"a_line_of_carriage_returns_is_empty_only_before_a_line_feed", {">next"}, ">next\n\r\r\r", "\r\r\r",
         {{1, ">next"}}},
        {"end_of_text_marks_are_bytes_like_others", {">next"},
         "a\r\n>next\r\n\r\n\x1A>next\r\n\x1A\r\nb\x1A\r\n>next\r\n\r\n\x1A", "a\r\n\x1A>next\r\n\x1A\r\nb\x1A\r\n\x1A",
         {{2, ">next"}, {3, ""}, {7, ">next"}, {8, ""}}},
        {"a_line_that_begins_with_an_end_of_text_mark_is_no_prompt", {">next"}, "kept\r\n\x1A>next\r\n",
         "kept\r\n\x1A>next\r\n", {}},
        {"no_final_line_end_on_a_deleted_line", {">next"}, "kept\r\n>next", "kept\r\n", {{2, ">next"}}},
        {"prompt_text_after_119_bytes_stays_in_its_line", {">next"}, x119 + ">next is what I typed\r\nend\r\n",
         x119 + ">next is what I typed\r\nend\r\n", {}},
        {"a_120_byte_prompt_line_goes_whole", {">next"}, ">next" + std::string(115, 'y') + "\r\nkept\r\n", "kept\r\n",
         {{1, ">next" + std::string(65, 'y')}}},
        {"a_119_byte_prompt_line_takes_the_real_blank_line", {">next"},
         ">next" + std::string(114, 'y') + "\r\n\r\nkept\r\n", "kept\r\n",
         {{1, ">next" + std::string(65, 'y')}, {2, ""}}},
        {"line_numbers_after_a_long_line_are_the_files", {">next"}, std::string(500, 'z') + "\r\n>next\r\n",
         std::string(500, 'z') + "\r\n", {{2, ">next"}}},
        {"line_numbers_after_two_long_lines_are_the_files", {">next"},
         std::string(300, 'z') + "\r\n" + std::string(250, 'w') + "\r\n>next\r\n\r\nend\r\n",
         std::string(300, 'z') + "\r\n" + std::string(250, 'w') + "\r\nend\r\n", {{3, ">next"}, {4, ""}}},
        {"an_entry_longer_than_a_block_matches_whole", {std::string(5000, 'e') + "!"},
         std::string(5000, 'e') + "!tail\n" + std::string(5000, 'e') + "?\n", std::string(5000, 'e') + "?\n",
         {{1, std::string(70, 'e')}}},
        {"carriage_returns_before_a_long_entry_are_passed_over", {std::string(300, 'f')},
         std::string(3000, '\r') + std::string(300, 'f') + "\r\n" + std::string(2000, '\r') + "\n", "",
         {{1, std::string(70, 'f')}, {2, ""}}},
        // A UTF-8 byte-order mark before the first line is no part of it and
        // is kept, whatever becomes of the line.
        {"a_byte_order_mark_before_a_prompt_is_kept", {">next"}, mark + ">next\r\n\r\nkept\r\n", mark + "kept\r\n",
         {{1, ">next"}, {2, ""}}, false},
        {"a_byte_order_mark_before_a_kept_line_is_kept", {">next"}, mark + "kept\n>next\n", mark + "kept\n",
         {{2, ">next"}}, false},
        {"a_byte_order_mark_alone_is_kept", {">next"}, mark, mark, {}, false},
        {"a_byte_order_mark_before_carriage_returns_which_matching_passes_over", {">next"}, mark + "\r>next\n", mark,
         {{1, ">next"}}, false},
        {"a_byte_order_mark_is_no_part_of_the_excerpt", {"L"}, mark + "L" + std::string(100, 'x') + "\n", mark,
         {{1, "L" + std::string(69, 'x')}}, false},
        {"a_byte_order_mark_before_an_entry_as_long_as_the_record", {std::string(150, 'a')},
         mark + std::string(150, 'a') + "b\n", mark, {{1, std::string(70, 'a')}}, false},
        {"a_byte_order_mark_before_a_line_an_empty_entry_takes", {""}, mark + "a\n", mark, {{1, "a"}}, false},
        // Not a mark: text like any other, which an entry may begin with.
        {"a_byte_order_mark_with_a_carriage_return_among_its_bytes_is_text", {">next", mark + ">"},
         "\xEF\r\xBB\xBF>next\n", "", {{1, mark + ">next"}}, false},
        {"a_byte_order_mark_cut_short_is_text", {">next", "\xEF\xBB>"}, "\xEF\xBB>next\n", "",
         {{1, "\xEF\xBB>next"}}, false},
        {"a_byte_order_mark_on_a_later_line_is_text", {">next"}, "a\n" + mark + ">next\n", "a\n" + mark + ">next\n",
         {}},
        // Last, so that the log assembled from the cases can end with it.
        {"lone_carriage_returns_mixed_line_ends_and_a_last_end_of_text_mark_stay", {">next"},
         "a\rb\r\n>next\r\r\n\r\r\nc\r\rd\ne\r\n\x1A", "a\rb\r\nc\r\rd\ne\r\n\x1A", {{2, ">next"}, {3, ""}}},
    };
    return cases;
}

// The number of lines of `text`: its line feeds, and one more for bytes
// after the last.
inline std::uint64_t line_count(const std::string& text)
{
    std::uint64_t count = 0;
    for (char c : text)
        count += c == '\n';
    return count + (!text.empty() && text.back() != '\n');
}

// True when an entry can be written as a line of a pattern file and stands
// there for itself alone: no line end, 0x1A or NUL in it (a pattern file
// with a NUL is refused), no comment mark first, no byte-order mark, and no
// UTF-8 beyond ASCII, which would add a second form. Bytes that sort high are taken as UTF-8 only when they begin a
// sequence, and 0xC2 to 0xF4 are the bytes that do.
inline bool stands_in_a_pattern_file(const std::string& entry)
{
    if (entry.empty() || entry[0] == ';' || entry.starts_with("\xEF\xBB\xBF") || entry.starts_with("\xFF\xFE") ||
        entry.starts_with("\xFE\xFF"))
        return false;
    for (char c : entry) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n' || c == '\x1A' || c == '\0' || (byte >= 0xC2 && byte <= 0xF4))
            return false;
    }
    return true;
}

// The cases a log assembled from several can hold: each has entries, none
// empty (it would take every line of the others) or outside what a pattern
// file can say. `last` is whether the case is to end the log, which a case
// whose input does not end in a line feed must.
inline bool joins_the_assembled_log(const LineCase& c, bool last)
{
    if (!c.joins || c.entries.empty())
        return false;
    for (const std::string& entry : c.entries)
        if (!stands_in_a_pattern_file(entry))
            return false;
    return last || c.input.empty() || c.input.back() == '\n';
}

// A log assembled from the cases that can join one, each after a kept line
// naming it, and the pattern file of all their entries: what is left of it
// and its report are the cases' own, numbered on.
struct AssembledLog {
    std::vector<std::string> names;
    std::vector<std::string> entries;
    std::string pattern_file;
    std::string input;
    std::string work;
    std::vector<Report> reports;
};

inline AssembledLog assembled_log()
{
    const std::vector<LineCase>& cases = line_cases();
    AssembledLog log;
    std::uint64_t lines = 0;
    for (std::size_t at = 0; at < cases.size(); ++at) {
        const LineCase& c = cases[at];
        if (!joins_the_assembled_log(c, at + 1 == cases.size()))
            continue;
        log.names.push_back(c.name);
        // No entry begins with '=', so the line is kept and ends whatever a
        // match in the case before began.
        std::string heading = "== " + std::string(c.name) + "\r\n";
        log.input += heading + c.input;
        log.work += heading + c.work;
        for (const Report& report : c.reports)
            log.reports.push_back({lines + 1 + report.number, report.shown});
        lines += 1 + line_count(c.input);
        for (const std::string& entry : c.entries) {
            log.entries.push_back(entry);
            log.pattern_file += entry + "\r\n";
        }
    }
    return log;
}

}  // namespace teko::test
