// The messages of the pattern file, and the open failure that every part of
// the program says in the same words.
#pragma once

#include <string_view>

namespace teko {

// The file could not be opened: one text for every file, used as it stands.
constexpr std::string_view open_failure_text = "%sはオープンできません\n";

// The file could not be read (reason); no file was changed.
constexpr std::string_view read_failure_text = "%sを読み込めません（%s）。ファイルは変更していません\n";

}  // namespace teko
