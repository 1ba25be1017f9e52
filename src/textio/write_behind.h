// A second thread for the work file's writes: while it writes one block,
// the first thread reads, scans and reports the next. On tmpfs a write costs
// about as much as the read and the scan together, so a large log is
// filtered in about the time of the slower of the two rather than their sum.
#pragma once

#include <cstddef>
#include <cstdint>

namespace teko {

struct TextWriter;

// Logs smaller than this are written by the thread that reads them: a thread
// costs more to start than such a log takes to write.
constexpr std::uint64_t write_behind_from = 4 * 1024 * 1024;

// Hands the writer's file over to a thread of its own, which then makes
// every write of it; false (and nothing changed) when no thread could be
// started. The bytes go out in the order given, a failed write is kept as
// the writer's error, and close_text_writer waits for the thread.
bool start_write_behind(TextWriter& writer);

// For the writer: hands its filled block to the thread and gives it an empty
// one, waiting while every block is still being written.
void hand_over_block(TextWriter& writer);

// Waits until everything handed over is written, then ends the thread; its
// first error, and the count of bytes written, go back to the writer.
void finish_write_behind(TextWriter& writer);

}  // namespace teko
