// The messages of the pattern file, and the open failure that every part of
// the program says in the same words.
#pragma once

#include <string_view>

namespace teko {

// The file could not be opened: one text for every file, used as it stands.
constexpr std::string_view open_failure_text = "%sはオープンできません\n";

// The file could not be read (reason); no file was changed.
constexpr std::string_view read_failure_text = "%sを読み込めません（%s）。ファイルは変更していません\n";

// The file could not be opened (reason).
constexpr std::string_view open_failure_reason_text = "%sはオープンできません（%s）\n";

// A FIFO or a device is not read: it cannot be opened, being no regular file.
constexpr std::string_view not_a_file_text = "%sはオープンできません（通常のファイルではありません）\n";

// The user's own pattern file belongs to another user, so it is not used.
constexpr std::string_view pattern_file_not_own_text =
    "%sは実行しているユーザーのファイルではないので使いません\n";

// The user's own pattern file can be changed by others, so it is not used.
constexpr std::string_view pattern_file_open_to_others_text =
    "%sはグループか他のユーザーが書き込めるので使いません（chmod go-w で直せます）\n";

// The pattern file does not fit in memory.
constexpr std::string_view pattern_file_too_large_text = "%sは大きすぎてメモリに読み込めません\n";

// The pattern file holds no entry: every log would stay as it is.
constexpr std::string_view pattern_file_empty_text =
    "%sには登録が 1 行もありません（空か、; で始まる注釈の行だけです）。どの行も削除しません\n";

// The pattern file has no byte-order mark and was read as UTF-16 in the
// order named ("UTF-16LE" or "UTF-16BE").
constexpr std::string_view pattern_file_unmarked_text = "%sには BOM がありませんが、%s として読みました\n";

// A line of a UTF-16 pattern file is no UTF-16 and was not taken.
constexpr std::string_view pattern_line_undecodable_text =
    "%sの %d 行目は UTF-16 として読めないので使いません（別の文字コードで書き足した行かもしれません）\n";

// A pattern file of bytes holds a NUL, so it is no text TEKO can read.
constexpr std::string_view pattern_file_nul_text =
    "%sには NUL のバイトがあるのでパターンファイルとして読めません。UTF-16 なら BOM 付きで保存し直して下さい。"
    "ファイルは変更していません\n";

// An entry is longer than any line beginning TEKO takes.
constexpr std::string_view pattern_entry_too_long_text =
    "%sの %d 行目は長すぎるので使えません（1 行は 1 MiB まで）。ファイルは変更していません\n";

}  // namespace teko
