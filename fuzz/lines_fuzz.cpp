// The line reader on arbitrary bytes must deliver exactly the lines of a
// plain byte-at-a-time reading of the rule, whatever the block size and the
// record's size: byte 0 picks the block size, byte 1 the record's, the rest
// is the text. Every other line is taken whole, piece by piece; the others
// only by their first bytes, the rest passed over.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "line_oracle.h"
#include "textio/text_reader.h"

using teko::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    std::size_t block_size = teko::fuzz::block_size_from(data[0], teko::reader_block_size);
    std::size_t capacity = std::size_t{data[1]} + 1;
    std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::vector<std::string> expected = teko::test::oracle_lines(text);

    teko::TextReader reader;
    teko::open_memory_reader(reader, text, block_size);
    teko::RecordBuffer record;
    teko::size_record(record, capacity);
    std::size_t count = 0;
    while (teko::read_record(reader, record)) {
        check(count < expected.size(), "no more lines than the rule gives");
        std::string line_text = teko::test::oracle_text(expected[count]);
        std::string head(reinterpret_cast<const char*>(record.bytes.get()), record.length);
        check(head == line_text.substr(0, capacity), "a record holds the line's first bytes");
        check(line_text.size() >= capacity || record.line_ends, "a short line ends in its record");
        if (count % 2 == 0) {
            std::string whole = head;
            while (!record.line_ends && teko::read_line_more(reader, record))
                whole.append(reinterpret_cast<const char*>(record.bytes.get()), record.length);
            check(whole == line_text, "the pieces of a line make the line");
            check(record.has_line_feed == (expected[count].back() == '\n'), "a line feed only where the line has one");
        }
        ++count;
    }
    check(count == expected.size(), "no line of the rule is missed");
    check(!teko::read_record(reader, record), "the end of input stays the end");
    teko::close_text_reader(reader);
    return 0;
}
