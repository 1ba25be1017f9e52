// The searcher on arbitrary bytes must deliver exactly the lines of a plain
// byte-at-a-time reading of the rule, whatever the block size and the
// record's size, and give every byte back when the lines are written out:
// byte 0 picks the block size, byte 1 the record's, bytes 2 and 3 the first
// bytes of the lines handed out whole that are left for read_record and that
// are dropped, the rest is the text. Lines taken through the record go every
// other one whole piece by piece, the others by their first bytes with the
// rest copied as it stands.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "line_oracle.h"
#include "textio/line_copy.h"
#include "textio/text_reader.h"
#include "textio/text_writer.h"

using teko::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    std::size_t block_size = teko::fuzz::block_size_from(data[0], teko::reader_block_size);
    std::size_t capacity = std::size_t{data[1]} + 1;
    unsigned char refused = data[2];
    unsigned char dropped = data[3];
    std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
    std::vector<std::string> expected = teko::test::oracle_lines(text);

    teko::TextReader reader;
    teko::open_memory_reader(reader, text, block_size);
    std::string written;
    teko::TextWriter writer;
    teko::open_memory_writer(writer, written, 7);
    teko::RecordBuffer record;
    teko::size_record(record, capacity);
    std::size_t count = 0;
    std::string kept;
    for (;;) {
        teko::pass_whole_lines(reader, writer, [&](const unsigned char* line, std::size_t length) {
            check(count < expected.size(), "no more lines than the rule gives");
            check(std::string(reinterpret_cast<const char*>(line), length) + "\n" == expected[count],
                  "whole lines are handed out as they stand");
            if (length > 0 && line[0] == refused)
                return teko::LineFate::take_slow;
            bool drop = length > 0 && line[0] == dropped;
            if (!drop)
                kept += expected[count];
            ++count;
            return drop ? teko::LineFate::drop : teko::LineFate::keep;
        });
        if (!teko::read_record(reader, record))
            break;
        check(count < expected.size(), "no more lines than the rule gives");
        std::string line_text = teko::test::oracle_text(expected[count]);
        std::string head(reinterpret_cast<const char*>(record.bytes.get()), record.length);
        check(head == line_text.substr(0, capacity), "a record holds the line's first bytes, CRs left out");
        check(line_text.size() >= capacity || record.line_ends, "a short line ends in its record");
        teko::write_record(writer, record);
        kept += expected[count];
        if (count % 2 == 0) {
            std::string whole = head;
            while (!record.line_ends && teko::read_line_more(reader, record)) {
                whole.append(reinterpret_cast<const char*>(record.bytes.get()), record.length);
                teko::write_record(writer, record);
            }
            check(whole == line_text, "the pieces of a line make its text");
            check(record.has_line_feed == (expected[count].back() == '\n'), "a line feed only where the line has one");
        } else {
            teko::copy_rest_of_line(reader, writer);
        }
        ++count;
    }
    check(count == expected.size(), "no line of the rule is missed");
    check(!teko::read_record(reader, record), "the end of input stays the end");
    check(teko::close_text_writer(writer), "memory writes never fail");
    check(written == kept, "the lines kept, written out as read, give the input without the dropped ones");
    teko::close_text_reader(reader);
    return 0;
}
