// Output: a record goes out as it was read, console text has its line feeds
// as CR LF, and a failed write is noticed at the close.
#include "textio/text_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>

#include "test_support.h"

namespace teko {
namespace {

using namespace std::string_literals;

using test::record_of;

TEST(TextWriter, records_go_out_as_read_and_text_in_dos_form)
{
    const std::string lines[] = {"abc\n", "abc\r\n", "\r\ra\rb\r\r\r\n", std::string(200, '\r') + "\n",
                                 "\n", "a\0b\n"s, "\x1A\r", std::string(300, 'x')};
    for (std::size_t block_size : {1u, 3u, 64u, 4096u}) {
        std::string sink;
        std::string expected;
        TextWriter writer;
        open_memory_writer(writer, sink, block_size);
        for (const std::string& line : lines) {
            write_record(writer, record_of(line));
            expected += line;
        }
        write_text(writer, "one\ntwo\n\nthree", 14);
        ASSERT_TRUE(close_text_writer(writer));
        EXPECT_EQ(sink, expected + "one\r\ntwo\r\n\r\nthree") << "block size " << block_size;
    }
}

TEST(TextWriter, a_failed_write_is_reported_by_the_close)
{
    int fd = open("/dev/full", O_WRONLY);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full on this machine";
    TextWriter writer;
    open_text_writer(writer, fd);
    write_record(writer, record_of("abc\n"));
    EXPECT_FALSE(close_text_writer(writer));
    EXPECT_EQ(writer.error, ENOSPC);
}

}  // namespace
}  // namespace teko
