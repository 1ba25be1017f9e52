// A pattern file and a log, both from the fuzzer's bytes, run through pattern
// reading and the line loop in memory. Checked: what reaches the work file
// and the console against the lines read (every kept line exactly as it
// stands, no deleted one, one report line per deletion, and the deleted
// lines put back at their numbers giving the log byte for byte), and every
// decision against the rule stated the plain way. The oracle's matching
// and decoding are its own, written from the rule; for the CP932 code of a
// character it asks the system's converter directly.
//
// Input: byte 0 picks the reader's block size, byte 1 the writers', bytes 2
// and 3 the length of the pattern file; the log is the rest.
#include <iconv.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filter/patterns.h"
#include "filter/records.h"
#include "fuzz_check.h"
#include "line_oracle.h"

using teko::fuzz::check;

namespace {

constexpr std::size_t header_size = 4;

// The code points of `text` when it is whole, well-formed UTF-8: no
// overlong form, no surrogate, nothing past U+10FFFF, no sequence cut short.
bool decode_utf8(const std::string& text, std::vector<char32_t>& code_points)
{
    for (std::size_t at = 0; at < text.size();) {
        auto lead = static_cast<unsigned char>(text[at]);
        int trailing = lead < 0x80 ? 0 : lead >= 0xC0 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2
                     : lead >= 0xF0 && lead < 0xF8 ? 3 : -1;
        if (trailing < 0 || text.size() - at < static_cast<std::size_t>(trailing) + 1)
            return false;
        char32_t code = trailing == 0 ? lead : lead & (0x3F >> trailing);
        for (int i = 1; i <= trailing; ++i) {
            auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[trailing] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF)
            return false;
        code_points.push_back(code);
        at += static_cast<std::size_t>(trailing) + 1;
    }
    return true;
}

// One code point in UTF-8.
std::string encode_utf8(char32_t code)
{
    std::string text;
    int trailing = code < 0x80 ? 0 : code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    static constexpr unsigned char lead[] = {0x00, 0xC0, 0xE0, 0xF0};
    text.push_back(static_cast<char>(lead[trailing] | code >> (6 * trailing)));
    for (int shift = 6 * (trailing - 1); shift >= 0; shift -= 6)
        text.push_back(static_cast<char>(0x80 | (code >> shift & 0x3F)));
    return text;
}

// `text` through the system's converter, whole, or nothing.
std::optional<std::string> converted(const char* to, const char* from, const std::string& text)
{
    iconv_t converter = ::iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out(4 * text.size() + 4, '\0');
    char* in_bytes = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* out_bytes = out.data();
    std::size_t out_left = out.size();
    std::size_t result = ::iconv(converter, &in_bytes, &in_left, &out_bytes, &out_left);
    ::iconv_close(converter);
    if (result == static_cast<std::size_t>(-1) || in_left != 0)
        return std::nullopt;
    out.resize(out.size() - out_left);
    return out;
}

// The CP932 bytes of one character, as the rule has them: the characters
// written two ways give their one code either way; any other the code the
// system gives it, when that code reads back as the character itself.
std::optional<std::string> cp932_of(char32_t code)
{
    struct TwoWays {
        char32_t first, second;
        const char* bytes;
    };
    static constexpr TwoWays two_ways[] = {
        {0x301C, 0xFF5E, "\x81\x60"}, {0x2016, 0x2225, "\x81\x61"}, {0x2212, 0xFF0D, "\x81\x7C"},
        {0x00A2, 0xFFE0, "\x81\x91"}, {0x00A3, 0xFFE1, "\x81\x92"}, {0x00AC, 0xFFE2, "\x81\xCA"},
    };
    if (code < 0x80)
        return std::string(1, static_cast<char>(code));
    for (const TwoWays& pair : two_ways)
        if (code == pair.first || code == pair.second)
            return std::string(pair.bytes);
    std::string utf8 = encode_utf8(code);
    std::optional<std::string> bytes = converted("CP932", "UTF-8", utf8);
    if (!bytes || bytes->empty() || converted("UTF-8", "CP932", *bytes) != utf8)
        return std::nullopt;
    return bytes;
}

// The second form of an entry: for one that is UTF-8 with a byte beyond
// ASCII, its CP932 bytes, when every character has them.
std::optional<std::string> second_form(const std::string& entry)
{
    std::vector<char32_t> code_points;
    if (!decode_utf8(entry, code_points) ||
        std::all_of(code_points.begin(), code_points.end(), [](char32_t code) { return code < 0x80; }))
        return std::nullopt;
    std::string form;
    for (char32_t code : code_points) {
        std::optional<std::string> bytes = cp932_of(code);
        if (!bytes)
            return std::nullopt;
        form += *bytes;
    }
    return form;
}

// The matching texts of the pattern file, as the rule states them: one a
// line but comments and empty lines. A file that begins with a UTF-16 mark
// is that text, and so is one read as UTF-16 without its mark (`unmarked`,
// little-endian unless `big_endian`); otherwise a UTF-8 byte-order mark
// first is dropped. Each entry that is UTF-8 beyond ASCII adds its CP932
// form where it differs, after them all.
std::vector<std::string> rule_entries(const std::string& pattern_file, bool unmarked, bool big_endian)
{
    std::string start = pattern_file.substr(0, 2);
    bool marked = start == "\xFF\xFE" || start == "\xFE\xFF";
    bool utf16 = marked || unmarked;
    if (marked)
        big_endian = start == "\xFE\xFF";
    std::vector<std::string> lines = teko::test::oracle_pattern_lines(
        utf16 ? teko::test::oracle_utf16_to_utf8(pattern_file.substr(marked ? 2 : 0), big_endian) : pattern_file);
    if (!utf16 && !lines.empty() && lines[0].starts_with("\xEF\xBB\xBF")) {
        lines[0].erase(0, 3);
        if (lines[0].empty())
            lines.erase(lines.begin());
    }
    std::vector<std::string> entries;
    for (const std::string& line : lines) {
        std::string entry = teko::test::oracle_text(line);
        if (!entry.empty() && entry[0] != ';')
            entries.push_back(entry);
    }
    for (std::size_t i = 0, count = entries.size(); i < count; ++i) {
        std::optional<std::string> form = second_form(entries[i]);
        if (form && *form != entries[i])
            entries.push_back(*form);
    }
    return entries;
}

// Which lines the rule deletes: those whose text (without CRs) begins with
// an entry's text, and the empty line right after each of those.
std::vector<bool> rule_deletions(const std::vector<std::string>& lines, const std::vector<std::string>& entries)
{
    std::vector<bool> deleted(lines.size());
    bool after_match = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = teko::test::oracle_text(lines[i]);
        if (after_match && teko::test::oracle_empty(lines[i])) {
            deleted[i] = true;
            after_match = false;
            continue;
        }
        after_match = false;
        for (const std::string& entry : entries) {
            if (line.size() >= entry.size() && line.compare(0, entry.size(), entry) == 0) {
                deleted[i] = true;
                after_match = true;
                break;
            }
        }
    }
    return deleted;
}

std::size_t digits_of(std::uint64_t number)
{
    std::size_t count = 1;
    while (number >= 10) {
        number /= 10;
        ++count;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < header_size)
        return 0;
    std::size_t reader_block = teko::fuzz::block_size_from(data[0], teko::reader_block_size);
    std::size_t writer_block = teko::fuzz::block_size_from(data[1], teko::writer_block_size);
    std::size_t rest = size - header_size;
    std::size_t pattern_size = (std::size_t{data[2]} | std::size_t{data[3]} << 8) % (rest + 1);
    const char* bytes = reinterpret_cast<const char*>(data) + header_size;
    std::string pattern_file(bytes, pattern_size);
    std::string log(bytes + pattern_size, rest - pattern_size);

    auto state = std::make_unique<teko::RunState>();
    std::string console;
    std::string work;
    teko::open_memory_writer(state->console.out, console, writer_block);
    teko::open_memory_writer(state->work_file, work, writer_block);
    teko::open_memory_reader(state->pattern_file, pattern_file, reader_block);
    teko::PatternReading reading = teko::read_patterns(*state);
    teko::close_text_reader(state->pattern_file);
    // The deletions are checked against the rule with the entries read, which
    // are the rule's wherever it states them.
    std::vector<std::string> entries = state->patterns.entries;
    if (reading.nul_byte || reading.too_long_line != 0) {
        check(state->patterns.entries.empty(), "a file refused leaves no entry");
        check(!reading.nul_byte || pattern_file.find('\0') != std::string::npos, "a NUL refused is in the file");
    } else if (reading.undecodable_lines.empty()) {
        // Lines that are no UTF-16 are left out, which the plain rule does
        // not state; the rest of the files it does.
        entries = rule_entries(pattern_file, reading.utf16_without_mark, reading.big_endian);
        check(state->patterns.entries == entries,
              "one entry a line, comments and empty lines skipped, UTF-16 decoded, and the CP932 forms of UTF-8 lines");
    }
    teko::open_memory_reader(state->input_file, log, reader_block);
    teko::FilterResult result =
        teko::filter_records(state->input_file, state->work_file, state->console, state->patterns);
    teko::close_text_reader(state->input_file);
    check(teko::close_text_writer(state->work_file), "memory writes never fail");
    teko::close_text_writer(state->console.out);

    // A byte-order mark at the start is no part of line 1 and stays first.
    std::string before = teko::test::oracle_before_first_line(log);
    std::vector<std::string> lines = teko::test::oracle_log_lines(log);
    check(result.line_count == lines.size(), "every line read is counted");
    bool has_line_feed = log.find('\n') != std::string::npos;
    bool has_carriage_return = log.find('\r') != std::string::npos;
    check(result.carriage_returns_only == (has_carriage_return && !has_line_feed),
          "a log of CRs and no LF is told");

    // The console holds nothing but report lines: "%5d: %-70s" and the
    // console's line end.
    std::vector<bool> reported(lines.size());
    std::uint64_t report_lines = 0;
    std::uint64_t last_number = 0;
    std::size_t at = 0;
    while (at < console.size()) {
        std::size_t end = console.find(teko::console_line_end, at);
        check(end != std::string::npos, "each report line ends in the console's line end");
        std::string line = console.substr(at, end - at);
        at = end + teko::console_line_end.size();
        ++report_lines;
        std::size_t first_digit = line.find_first_not_of(' ');
        std::size_t colon = line.find(": ");
        check(first_digit != std::string::npos && colon != std::string::npos && first_digit < colon,
              "a report line begins with its number and a colon");
        std::uint64_t number = 0;
        for (std::size_t i = first_digit; i < colon; ++i) {
            check(line[i] >= '0' && line[i] <= '9', "the number is digits");
            number = number * 10 + static_cast<std::uint64_t>(line[i] - '0');
        }
        check(number > last_number && number <= lines.size(), "numbers rise and name lines read");
        last_number = number;
        std::size_t width = std::max<std::size_t>(5, digits_of(number));
        check(colon == width, "the number fills five columns, or its digits");
        check(line.size() == width + 2 + teko::excerpt_width, "the excerpt is padded to 70 columns");
        std::string excerpt = teko::test::oracle_text(lines[number - 1]).substr(0, teko::excerpt_width);
        excerpt.resize(teko::excerpt_width, ' ');
        check(line.compare(width + 2, std::string::npos, excerpt) == 0, "the excerpt is the line's first 70 bytes");
        reported[number - 1] = true;
    }
    check(report_lines == result.deleted_count, "one report line per deleted line");

    // The work file is the kept lines, in order, each exactly as it stands:
    // nothing kept is lost or changed, nothing deleted gets through, and the
    // deleted lines put back at their numbers give the log.
    std::string kept_text = before;
    std::uint64_t kept = 0;
    std::vector<std::pair<std::uint64_t, std::string>> deleted;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!reported[i]) {
            kept_text += lines[i];
            ++kept;
        } else {
            deleted.emplace_back(i + 1, lines[i]);
        }
    }
    check(work == kept_text, "the work file holds exactly the kept lines, as they stand");
    check(teko::test::put_back(work, deleted, before) == log, "the deleted lines put back give the log");
    check(kept + result.deleted_count == lines.size(), "kept and deleted add up to the lines read");

    check(reported == rule_deletions(lines, entries), "the deleted lines are the rule's");
    return 0;
}
