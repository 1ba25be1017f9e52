// A pattern file and a log, both from the fuzzer's bytes, run through pattern
// storing and the record loop in memory. Checked: what reaches the work file
// and the console against the records read, and every decision against the
// rule stated the plain way.
//
// Input: byte 0 picks the reader's block size, byte 1 the writers', bytes 2
// and 3 the length of the pattern file; the log is the rest.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filter/patterns.h"
#include "filter/records.h"
#include "fuzz_check.h"
#include "record_oracle.h"
#include "textio/encoding.h"

using teko::fuzz::check;

namespace {

constexpr std::size_t header_size = 4;

std::string dos_text(const std::string& record)
{
    if (!record.empty() && record.back() == '\n')
        return record.substr(0, record.size() - 1) + "\r\n";
    return record;
}

// The matching texts of the pattern file, as the rule states them: a UTF-8
// file (a byte-order mark first, which is dropped, or valid UTF-8 not all
// ASCII) adds each entry's CP932 form where it differs, after them all.
std::vector<std::string> rule_entries(const std::string& pattern_file)
{
    std::vector<std::string> records = teko::test::oracle_records(pattern_file);
    bool marked = !records.empty() && records[0].starts_with("\xEF\xBB\xBF");
    if (marked) {
        records[0].erase(0, 3);
        if (records[0].empty())
            records.erase(records.begin());
    }
    std::string text;
    std::vector<std::string> entries;
    for (const std::string& record : records) {
        text += record;
        if (record[0] == ';' || entries.size() == teko::max_patterns)
            continue;
        entries.push_back(!record.empty() && record.back() == '\n' ? record.substr(0, record.size() - 1) : record);
    }
    bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (marked || (!ascii && teko::is_utf8(text))) {
        for (std::size_t i = 0, count = entries.size(); i < count; ++i) {
            std::string form;
            if (teko::cp932_form(entries[i], form) && form != entries[i])
                entries.push_back(form);
        }
    }
    return entries;
}

// Which records the rule deletes: those beginning with an entry's text, and
// one blank record right after each of those.
std::vector<bool> rule_deletions(const std::vector<std::string>& records, const std::vector<std::string>& entries)
{
    std::vector<bool> deleted(records.size());
    bool after_match = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string& record = records[i];
        if (after_match && record[0] == '\n') {
            deleted[i] = true;
            after_match = false;
            continue;
        }
        after_match = false;
        for (const std::string& entry : entries) {
            if (record.compare(0, entry.size(), entry) == 0 && record.size() >= entry.size()) {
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
    teko::read_patterns(*state);
    teko::close_text_reader(state->pattern_file);
    check(state->pattern_count == static_cast<int>(rule_entries(pattern_file).size()),
          "comments skipped, at most fifty entries, and their CP932 forms in a UTF-8 file");
    teko::open_memory_reader(state->input_file, log, reader_block);
    teko::filter_records(*state);
    teko::close_text_reader(state->input_file);
    check(teko::close_text_writer(state->work_file), "memory writes never fail");
    teko::close_text_writer(state->console.out);

    std::vector<std::string> records = teko::test::oracle_records(log);
    check(state->line_number == records.size(), "every record read is counted");

    // The console holds nothing but report lines: "%5d: %-70s" and CR LF.
    std::vector<bool> reported(records.size());
    std::uint64_t report_lines = 0;
    std::uint64_t last_number = 0;
    std::size_t at = 0;
    while (at < console.size()) {
        std::size_t end = console.find("\r\n", at);
        check(end != std::string::npos, "each report line ends in CR LF");
        std::string line = console.substr(at, end - at);
        at = end + 2;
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
        check(number > last_number && number <= records.size(), "numbers rise and name records read");
        last_number = number;
        std::size_t width = std::max<std::size_t>(5, digits_of(number));
        check(colon == width, "the number fills five columns, or its digits");
        check(line.size() == width + 2 + teko::excerpt_width, "the excerpt is padded to 70 columns");
        const std::string& record = records[number - 1];
        std::string text = record.back() == '\n' ? record.substr(0, record.size() - 1) : record;
        std::string excerpt = text.substr(0, teko::excerpt_width);
        excerpt.resize(teko::excerpt_width, ' ');
        check(line.compare(width + 2, std::string::npos, excerpt) == 0, "the excerpt is the record's first 70 bytes");
        reported[number - 1] = true;
    }
    check(report_lines == state->deleted_count, "one report line per deleted record");

    // The work file is the kept records, in order, each unchanged but for
    // CR LF: nothing kept is lost, nothing deleted gets through.
    std::string kept_text;
    std::uint64_t kept = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!reported[i]) {
            kept_text += dos_text(records[i]);
            ++kept;
        }
    }
    check(work == kept_text, "the work file holds exactly the kept records");
    check(kept + state->deleted_count == records.size(), "kept and deleted add up to the records read");

    check(reported == rule_deletions(records, rule_entries(pattern_file)), "the deleted records are the rule's");
    return 0;
}
