// The rest of a kept line, copied piece by piece as the reader's blocks
// bring it. Bytes of the block are written before the reader is used again,
// so nothing outside this file depends on how long they stay there.
#include "textio/line_copy.h"

namespace teko {

void copy_rest_of_line(TextReader& reader, TextWriter& writer)
{
    for (RawPiece piece = take_line_piece(reader); piece.length != 0; piece = take_line_piece(reader))
        write_bytes(writer, piece.bytes, piece.length);
}

}  // namespace teko
