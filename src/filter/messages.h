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

}  // namespace teko
