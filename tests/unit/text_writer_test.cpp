// DOS text output: line feeds become CR LF, nothing else changes, and a
// failed write is noticed at the close.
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

TEST(TextWriter, records_and_text_go_out_in_dos_form)
{
    for (std::size_t block_size : {1u, 3u, 64u, 4096u}) {
        std::string sink;
        TextWriter writer;
        open_memory_writer(writer, sink, block_size);
        write_record(writer, record_of("abc\n"));
        write_record(writer, record_of(std::string(300, 'x')));  // a last line: no line end
        write_record(writer, record_of("\n"));
        write_record(writer, record_of("a\0b\n"s));
        write_text(writer, "one\ntwo\n\nthree", 14);
        ASSERT_TRUE(close_text_writer(writer));
        EXPECT_EQ(sink, "abc\r\n" + std::string(300, 'x') + "\r\n" + "a\0b\r\n"s + "one\r\ntwo\r\n\r\nthree")
            << "block size " << block_size;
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
