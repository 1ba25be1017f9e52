// Output: a record goes out as it was read, console text has its line feeds
// as CR LF, and a failed write is noticed at the close, with the writes made
// by the writer's own thread as without it.
#include "textio/text_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "textio/write_behind.h"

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

#if !defined(_WIN32)
#define O_BINARY 0
#endif

class WriteBehindFile : public testing::Test {
protected:
    void SetUp() override { directory = test::make_scratch_directory("teko-writer-"); }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    int open_file(int flags) const
    {
        std::ofstream(path(), std::ios::binary | std::ios::app);
        return ::open(path().c_str(), flags | O_BINARY);
    }
    std::string path() const { return (directory / "out").string(); }
    std::string contents() const
    {
        std::ostringstream bytes;
        bytes << std::ifstream(path(), std::ios::binary).rdbuf();
        return bytes.str();
    }
    std::filesystem::path directory;
};

// Pieces smaller and larger than the block, many more blocks than the ring
// holds, blocks of one byte, where every byte is a handover, and pauses long
// enough for the writing thread to fall asleep and be woken.
TEST_F(WriteBehindFile, every_byte_goes_out_once_and_in_order)
{
    for (std::size_t block_size : {1u, 7u, 4096u}) {
        std::mt19937 random(static_cast<unsigned>(block_size));
        std::string expected;
        int fd = open_file(O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        TextWriter writer;
        open_text_writer(writer, fd, block_size);
        ASSERT_TRUE(start_write_behind(writer));
        for (int piece = 0; piece < 2000; ++piece) {
            std::size_t size = random() % (3 * block_size + 2);
            std::string bytes(size, static_cast<char>('a' + piece % 26));
            if (piece % 5 == 0) {
                bytes += "\r\n";
                write_record(writer, test::record_of(bytes));
            } else {
                write_bytes(writer, bytes.data(), bytes.size());
            }
            expected += bytes;
            if (piece % 400 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(close_text_writer(writer)) << "block size " << block_size;
        EXPECT_EQ(writer.counts.written, expected.size()) << "block size " << block_size;
        EXPECT_TRUE(contents() == expected) << "block size " << block_size;
    }
}

TEST_F(WriteBehindFile, a_failed_write_is_reported_by_the_close)
{
    int fd = open_file(O_RDONLY);
    ASSERT_GE(fd, 0);
    TextWriter writer;
    open_text_writer(writer, fd, 16);
    ASSERT_TRUE(start_write_behind(writer));
    std::string bytes(1000, 'x');
    write_bytes(writer, bytes.data(), bytes.size());
    EXPECT_FALSE(close_text_writer(writer));
#if defined(_WIN32)
    // The system's own answer for a handle opened without write access.
    EXPECT_EQ(writer.error, EACCES);
#else
    EXPECT_EQ(writer.error, EBADF);
#endif
    EXPECT_EQ(contents(), "");
}

// A writer left without its close, as on a path that gives up, still ends
// its thread with every byte written.
TEST_F(WriteBehindFile, a_writer_dropped_without_its_close_ends_its_thread)
{
    int fd = open_file(O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    {
        TextWriter writer;
        open_text_writer(writer, fd, 8);
        ASSERT_TRUE(start_write_behind(writer));
        write_bytes(writer, "0123456789abcdefghij", 20);
        flush_text_writer(writer);
    }
    ::close(fd);
    EXPECT_EQ(contents(), "0123456789abcdefghij");
}

}  // namespace
}  // namespace teko
