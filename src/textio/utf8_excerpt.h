// Report excerpts for a UTF-8 console: the input's bytes shown readably in a
// field of fixed width, in UTF-8 whatever the log's encoding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace teko {

// The columns a terminal gives a code point: 0 for a combining mark, 2 for a
// wide or full-width character, 1 for any other.
int terminal_columns(std::uint32_t code_point);

// Bytes utf8_excerpt may write for a field of `width` bytes: each byte of a
// CP932 excerpt may become three, and the padding comes on top.
constexpr std::size_t utf8_excerpt_capacity(std::size_t width)
{
    return 4 * width;
}

// Writes the excerpt `bytes` of `length` bytes to `out` as a UTF-8 console
// shows it in a field of `width` columns, and returns the bytes written.
// `cut` tells that the record went on past the excerpt. Well-formed UTF-8
// stands as it is (a character cut at the end is dropped), padded to `width`
// terminal columns; anything else is read as CP932 and takes one column a
// byte, as on a Shift_JIS console: a lead byte cut from its trail shows as
// a space, any other byte that begins no CP932 character as '?'.
std::size_t utf8_excerpt(const unsigned char* bytes, std::size_t length, bool cut, std::size_t width, char* out);

// For output that is CP932 throughout (redirected output on Windows): when
// the excerpt `bytes` is well-formed UTF-8 (a character cut at the end is
// dropped), writes its CP932 form to `out`, '?' for each character CP932
// lacks, padded with spaces to `width` bytes, sets `written` and returns
// true. The excerpt was cut by the log's bytes, so the CP932 form is never
// longer than `length`. Returns false, writing nothing, for other bytes:
// those are taken for the log's own Shift_JIS.
bool cp932_excerpt(const unsigned char* bytes, std::size_t length, bool cut, std::size_t width, char* out,
                   std::size_t& written);

}  // namespace teko
