// The messages of the pattern file and the line loop, and the open failure
// that every part of the program says in the same words.
#pragma once

#include <string_view>

namespace teko {

// The file could not be opened: one text for every file, used as it stands.
constexpr std::string_view open_failure_text = "%sはオープンできません\n";

// The file could not be read (reason); no file was changed.
constexpr std::string_view read_failure_text = "%sを読み込めません（%s）。ファイルは変更していません\n";

// N bytes after the end-of-file mark are not in the filtered text; the
// original keeps them.
constexpr std::string_view after_end_mark_text =
    "  ファイル終端記号（0x1A）の後の %d バイトは削除後のテキストにありません。元のファイルには残っています。\n";

}  // namespace teko
