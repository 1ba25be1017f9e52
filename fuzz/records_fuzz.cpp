// The record reader on arbitrary bytes must deliver exactly the records of a
// plain byte-at-a-time reading of the rule, whatever the block size: the
// first byte picks the size, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "record_oracle.h"
#include "textio/text_reader.h"

using teko::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::size_t block_size = teko::fuzz::block_size_from(data[0], teko::reader_block_size);
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> expected = teko::test::oracle_records(text);

    teko::TextReader reader;
    teko::open_memory_reader(reader, text, block_size);
    teko::RecordBuffer record;
    std::size_t count = 0;
    while (teko::read_record(reader, record)) {
        check(count < expected.size(), "no more records than the rule gives");
        check(record.length <= teko::record_limit, "a record holds at most 119 bytes");
        check(std::string(reinterpret_cast<const char*>(record.bytes), record.length) == expected[count],
              "each record equals the rule's record");
        ++count;
    }
    check(count == expected.size(), "no record of the rule is missed");
    check(!teko::read_record(reader, record), "the end of input stays the end");
    teko::close_text_reader(reader);
    return 0;
}
