// The two encodings: UTF-8's rules, the CP932 form of a UTF-8 text, terminal
// widths, and report lines as a Shift_JIS and a UTF-8 console get them.
#include "textio/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/records.h"
#include "test_support.h"
#include "textio/utf8_excerpt.h"

namespace teko {
namespace {

using test::MemoryRun;

TEST(Utf8, sequences_follow_rfc_3629)
{
    // The length is the number of bytes in the character, 0 when the bytes are wrong whatever may
    // follow, and -1 when they are right so far but the text ends too soon. E3 81 gives -1, while
    // E0 80 gives 0 with its third byte still absent, because no third byte could mend it.
    struct Case {
        std::string bytes;
        int length;
    };
    const Case cases[] = {
        {"a", 1},
        {"\xC2\xA2", 2},
        {"\xE3\x81\x82", 3},
        {"\xF0\x9F\x98\x80", 4},
        {"\xF4\x8F\xBF\xBF", 4},          // U+10FFFF, the last
        {"\xC0\xAF", 0},                  // overlong '/'
        {"\xC1\xBF", 0},
        {"\xE0\x9F\xBF", 0},              // overlong in three bytes
        {"\xF0\x8F\xBF\xBF", 0},          // overlong in four
        {"\xED\xA0\x80", 0},              // a surrogate
        {"\xED\x9F\xBF", 3},              // the character before them
        {"\xF4\x90\x80\x80", 0},          // past U+10FFFF
        {"\xF5\x80\x80\x80", 0},
        {"\x82\xA0", 0},                  // Shift_JIS あ
        {"\xE3\x41\x82", 0},
        {"\xE3\x81", -1},                 // cut by the end
        {"\xF0\x9F\x98", -1},
        {"\xE0\x80", 0},                  // overlong already at its second byte
        {"\xED\xA0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8_sequence_length(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()), c.length)
            << testing::PrintToString(c.bytes);
}

TEST(Utf8, checked_in_pieces_that_split_characters)
{
    // Both results describe the pieces joined together: passed says that they are whole, valid
    // UTF-8, and all_ascii that no byte had its high bit set.
    struct Case {
        std::vector<std::string> pieces;
        bool passed;
        bool all_ascii;
    };
    // The check has to carry an unfinished character from one piece to the next. In E0 | 80 80 the
    // fault shows only when the second piece is judged by the lead byte of the first. An empty
    // piece neither completes a pending character nor drops it, and no pieces at all pass as
    // ASCII.
    const Case cases[] = {
        {{"ab", "c"}, true, true},
        {{"\xE7", "\xB6", "\x9A"}, true, false},
        {{"a\xF0\x9F", "\x98\x80" "b"}, true, false},
        {{"\xE7\xB6", ""}, false, false},          // cut at the end
        {{"\xE0", "\x80\x80"}, false, false},      // overlong across pieces
        {{"ok", "\x82\xA0"}, false, false},
        {{}, true, true},
    };
    for (const Case& c : cases) {
        // The state belongs to one text, so each case starts with a new check; a character left
        // pending by one case would spoil the next.
        Utf8Check check;
        for (const std::string& piece : c.pieces)
            check_utf8_piece(check, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
        // Asked after the last piece only, since a character still pending at this point counts as
        // a failure: E7 B6 with nothing after it does not pass.
        EXPECT_EQ(utf8_check_passed(check), c.passed) << testing::PrintToString(c.pieces);
        EXPECT_EQ(check.all_ascii, c.all_ascii) << testing::PrintToString(c.pieces);
    }
}

// The test is taken in words and overlapping loads: a byte with its high bit
// set is seen wherever it stands, in every length around the word sizes.
TEST(Ascii, a_high_byte_is_seen_at_every_position)
{
    // Length 0 is included and counts as ASCII. The marked byte is 0x80, which has no bit set but
    // the high one, so the test cannot succeed by noticing any other bit.
    for (std::size_t length = 0; length <= 20; ++length) {
        std::string text(length, 'a');
        EXPECT_TRUE(is_ascii(reinterpret_cast<const unsigned char*>(text.data()), length)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            std::string marked = text;
            marked[at] = '\x80';
            EXPECT_FALSE(is_ascii(reinterpret_cast<const unsigned char*>(marked.data()), length))
                << "length " << length << ", at " << at;
        }
    }
}

TEST(TerminalColumns, wide_two_combining_none_the_rest_one)
{
    struct Case {
        std::uint32_t code_point;
        int columns;
    };
    // Neighbours in one block can differ: the full-width letter U+FF21 takes two columns and the
    // half-width kana U+FF76 one, and the mark U+302A takes none though it lies among wide
    // characters. Code points above U+FFFF are covered by an emoji, an ideograph and the last code
    // point of all, which takes one.
    const Case cases[] = {{'a', 1},    {0x00E9, 1}, {0x3042, 2}, {0x7D9A, 2},  {0xFF21, 2},  {0xFF76, 1},
                          {0x0301, 0}, {0x20DD, 0}, {0x302A, 0}, {0x1F600, 2}, {0x20000, 2}, {0x10FFFF, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(terminal_columns(c.code_point), c.columns) << std::hex << c.code_point;
}

TEST(Cp932Form, of_a_utf8_entry_with_the_two_ways_of_writing_taken_as_one)
{
    struct Case {
        std::string text;
        bool has_form;
        std::string form;
    };
    // Some CP932 pairs are written in Unicode with either of two code points, depending on the
    // conversion table used. Each such row holds both and expects the same pair twice: U+301C and
    // U+FF5E both give 81 60. Half-width kana become one byte each.
    const Case cases[] = {
        {"続きを読みますか", true, "\x91\xb1\x82\xab\x82\xf0\x93\xc7\x82\xdd\x82\xdc\x82\xb7\x82\xa9"},
        {">ﾃﾞｨﾚｸﾄﾘｰ ok", true, ">\xc3\xde\xa8\xda\xb8\xc4\xd8\xb0 ok"},
        {"\u301C\uFF5E", true, "\x81\x60\x81\x60"},
        {"\u2016\u2225", true, "\x81\x61\x81\x61"},
        {"\u2212\uFF0D", true, "\x81\x7c\x81\x7c"},
        {"\u00A2\uFFE0", true, "\x81\x91\x81\x91"},
        {"\u00A3\uFFE1", true, "\x81\x92\x81\x92"},
        {"\u00AC\uFFE2", true, "\x81\xca\x81\xca"},
        {"①㈱", true, "\x87\x40\x87\x8a"},
        {"", true, ""},
        {"한글", false, ""},
        {"\u00A5", false, ""},        // 0x5C is the backslash, not the yen sign
        {"\u203E", false, ""},
        {"a\xE3\x81", false, ""},     // not UTF-8
    };
    for (const Case& c : cases) {
        // The text already in the string shows two rules: a form is appended to what is there, and
        // a failure leaves the string untouched. For "a\xE3\x81" not even the a, which has a form,
        // may be added.
        std::string form = "kept:";
        EXPECT_EQ(cp932_form(c.text, form), c.has_form) << c.text;
        EXPECT_EQ(form, "kept:" + c.form) << c.text;
    }
}

TEST(ShiftJis, program_text_converts_whole_and_a_character_without_a_form_becomes_a_question_mark)
{
    std::string out;
    EXPECT_TRUE(utf8_to_shift_jis("TEKO.CFG の場所: ﾊﾟｽ\n", out));
    EXPECT_EQ(out, "TEKO.CFG \x82\xcc\x8f\xea\x8f\x8a: \xca\xdf\xbd\n");
    out.clear();
    // Unlike cp932_form, this conversion goes on past what it cannot convert and reports it by
    // returning false. The three bytes of 한 give one question mark, the stray FF gives another,
    // and あ and b still come out.
    EXPECT_FALSE(utf8_to_shift_jis("あ한b\xff", out));
    EXPECT_EQ(out, "\x82\xa0?b?");
}

// Only the UTF-8 console's field is written out; the Shift_JIS field is derived from the excerpt
// in the loop below.
struct ExcerptCase {
    const char* what;
    std::string record;
    std::string utf8_field;   // the 70 columns a UTF-8 console gets
};

TEST(ReportLine, excerpt_readable_on_a_utf8_console_and_the_bytes_as_they_are_on_shift_jis)
{
    // 34 pairs are 68 bytes and the x after them is the 69th, so the next pair has only its lead
    // byte inside the 70. That lone byte is dropped and a space takes its column: 68 + 1 + 1.
    const std::string a34 = [] {
        std::string s;
        for (int i = 0; i < 34; ++i)
            s += "\x82\xa0";
        return s;
    }();
    const std::string a34_utf8 = [] {
        std::string s;
        for (int i = 0; i < 34; ++i)
            s += "あ";
        return s;
    }();
    const ExcerptCase cases[] = {
        {"ASCII", ">next page\n", ">next page" + std::string(60, ' ')},
        {"kanji, kana and full-width symbols",
         "\x91\xb1\x82\xab\x82\xf0\x93\xc7\x82\xdd\x82\xdc\x82\xb7\x82\xa9\x81\x69\x82\x78\x81\x5e\x82\x6d\x81\x6a\n",
         "続きを読みますか（Ｙ／Ｎ）" + std::string(44, ' ')},
        {"half-width katakana", "\xc3\xde\xa8\xda\xb8\xc4\xd8\xb0\n", "ﾃﾞｨﾚｸﾄﾘｰ" + std::string(62, ' ')},
        {"wave dash as Windows reads it", "\x81\x60\n", "～" + std::string(68, ' ')},
        {"a double-byte character cut at byte 70", a34 + "x\x82\xa2\n", a34_utf8 + "x "},
        {"the same lead byte where the line ends", "\x82\xa0\x82\n", "あ?" + std::string(67, ' ')},
        {"bytes that are characters on one system only", "\x80\xa0\xfd\xfe\xff\x82\xa2\n", "?????い" + std::string(63, ' ')},
        {"a lead byte with an invalid trail", "\x82\x20\x82\xa0\n", "? あ" + std::string(66, ' ')},
        {"a pair CP932 leaves unassigned", "\x85\x40\x85\x85\x40\n", "?@??@" + std::string(65, ' ')},
        {"UTF-8 from a UTF-8 log", "続きを読みますか (Y/N)\n", "続きを読みますか (Y/N)" + std::string(48, ' ')},
        {"UTF-8 with a combining mark", "e\xcc\x81t\xc3\xa9\n", "e\xcc\x81t\xc3\xa9" + std::string(67, ' ')},
        {"UTF-8 cut inside a character at byte 70", std::string(22, 'a') + [] {
             std::string s;
             for (int i = 0; i < 17; ++i)
                 s += "あ";
             return s;
         }() + "\n",
         std::string(22, 'a') + [] {
             // 22 letters and sixteen characters of three bytes fill the 70 bytes. On the screen
             // they take 22 + 32 = 54 columns, so 16 spaces follow.
             std::string s;
             for (int i = 0; i < 16; ++i)
                 s += "あ";
             return s;
         }() + std::string(16, ' ')},
        {"overlong UTF-8 read as CP932", "\xc0\xaf\n", "ﾀｯ" + std::string(68, ' ')},
    };
    for (const ExcerptCase& c : cases) {
        Excerpt excerpt;
        RecordBuffer record = test::record_of(c.record);
        make_excerpt(record, excerpt);
        // A Shift_JIS console gets the excerpt's own bytes, padded to the full width, even where
        // they are UTF-8. The expected field is built from the excerpt itself, so this half checks
        // the printing and not what make_excerpt took.
        std::string bytes = std::string(reinterpret_cast<const char*>(excerpt.bytes), excerpt.length) +
                            std::string(excerpt_width - excerpt.length, ' ');
        for (bool utf8 : {false, true}) {
            MemoryRun run(utf8);
            print_report_line(run.state.console, 7, excerpt);
            EXPECT_EQ(run.console(), "    7: " + (utf8 ? c.utf8_field : bytes) + std::string(console_line_end)) << c.what << (utf8 ? " (UTF-8)" : "");
        }
    }
}

// Output that is CP932 throughout (redirected on Windows): a UTF-8 log's
// excerpt is converted; its 70 bytes are still the log's, so the CP932 form
// is padded to fill them.
TEST(ReportLine, excerpt_of_a_utf8_log_in_cp932_where_the_output_is_cp932_throughout)
{
    auto times = [](const std::string& text, int count) {
        std::string s;
        for (int i = 0; i < count; ++i)
            s += text;
        return s;
    };
    const std::string prompt_sjis = "\x91\xb1\x82\xab\x82\xf0\x93\xc7\x82\xdd\x82\xdc\x82\xb7\x82\xa9";
    struct Case {
        const char* what;
        std::string record;
        std::string field;  // the 70 bytes of the report line
    };
    // The cut is made in the log's bytes before the conversion. 23 letters and fifteen characters
    // of three bytes make 68, so the sixteenth character has only two bytes inside the 70 and is
    // dropped. In CP932 the rest is 23 + 30 = 53 bytes, and 17 spaces fill the field.
    const Case cases[] = {
        {"UTF-8", "続きを読みますか (Y/N)\n", prompt_sjis + " (Y/N)" + std::string(48, ' ')},
        {"UTF-8 cut inside a character at byte 70", std::string(23, 'a') + times("あ", 17) + "\n",
         std::string(23, 'a') + times("\x82\xa0", 15) + std::string(17, ' ')},
        {"characters CP932 lacks", "あ\xf0\x9f\x98\x80한b\n", "\x82\xa0??b" + std::string(65, ' ')},
        {"full-width tilde and half-width kana", "\xef\xbd\x9e\xef\xbe\x83\n", "\x81\x60\xc3" + std::string(67, ' ')},
        {"Shift_JIS stays the log's bytes", prompt_sjis + "\n", prompt_sjis + std::string(54, ' ')},
        {"ASCII", ">next\n", ">next" + std::string(65, ' ')},
    };
    for (const Case& c : cases) {
        Excerpt excerpt;
        RecordBuffer record = test::record_of(c.record);
        make_excerpt(record, excerpt);
        MemoryRun run(false);
        // This flag alone asks for the conversion. With utf8 false and the flag unset, a UTF-8
        // excerpt goes out as the log's own bytes, as the test above expects.
        run.state.console.excerpts_in_cp932 = true;
        print_report_line(run.state.console, 7, excerpt);
        EXPECT_EQ(run.console(), "    7: " + c.field + std::string(console_line_end)) << c.what;
    }
}

TEST(ReportLine, excerpt_is_cut_only_when_the_line_goes_on)
{
    struct Case {
        std::string record;
        bool cut;
    };
    // The line feed is not counted: 70 characters fit with or without one, and the 71st makes the
    // excerpt a cut one.
    const Case cases[] = {{std::string(70, 'x') + "\n", false},
                          {std::string(71, 'x') + "\n", true},
                          {std::string(70, 'x'), false},
                          {std::string(119, 'x'), true}};
    for (const Case& c : cases) {
        Excerpt excerpt;
        RecordBuffer record = test::record_of(c.record);
        make_excerpt(record, excerpt);
        // Each record has at least 70 bytes of text, so the length is the full width in all of
        // them and only the flag tells them apart.
        EXPECT_EQ(excerpt.length, excerpt_width);
        EXPECT_EQ(excerpt.cut, c.cut) << c.record.size();
    }
}

}  // namespace
}  // namespace teko
