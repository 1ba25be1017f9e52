// Kept lines moved from the input to the work file without being held:
// runs of plain lines taken straight from the reader's block, and the rest
// of a long line as it streams through.
#pragma once

#include <cstdint>

#include "textio/line_starts.h"
#include "textio/text_reader.h"
#include "textio/text_writer.h"

namespace teko {

// What copy_plain_lines did: how many lines it copied, whether it stopped
// at a line that begins with one of its stops, and whether it began that
// line (or the empty line it stopped at) as read_record would have.
struct PlainRun {
    std::uint64_t lines = 0;
    bool stopped_at_start = false;
    bool line_taken = false;
};

// Copies to `writer`, in one piece, the lines from where the reader stands
// that lie whole in its block, end in CR LF with no other CR, and do not
// begin with one of `stops`; with `stop_at_blank`, an empty first line ends
// the run as well. Copies nothing while a line is begun and not finished.
// When the line that ends the run is of the same plain kind, it is begun
// into `record` on the spot, which spares the reader's general path the
// lines that are deleted.
PlainRun copy_plain_lines(TextReader& reader, TextWriter& writer, const LineStarts& stops, bool stop_at_blank,
                          RecordBuffer& record);

// Copies what is left of the line begun last, carriage returns dropped and
// its line feed as CR LF.
void copy_rest_of_line(TextReader& reader, TextWriter& writer);

}  // namespace teko
