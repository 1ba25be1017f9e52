// The program's messages beyond the help screen, kept together so that every
// wording stands in one place.
#pragma once

#include <string_view>

namespace teko {

// There were no lines to delete.
constexpr std::string_view nothing_deleted_text = "\n  削除対象行はありませんでした。\n";

// N lines matched and were deleted.
constexpr std::string_view deleted_count_text = "\n  %d 行が一致し削除しました。\n";

// The file could not be read (reason); no file was changed.
constexpr std::string_view read_failure_text = "%sを読み込めません（%s）。ファイルは変更していません\n";

// The file could not be written (reason); no file was changed.
constexpr std::string_view write_failure_text = "%sに書き込めません（%s）。ファイルは変更していません\n";

// The input is the work file itself and cannot be processed.
constexpr std::string_view input_is_work_file_text = "%sは作業ファイル %s と同じファイルなので処理できません\n";

// The input was left unchanged; the filtered text is in the work file.
constexpr std::string_view input_kept_text = "  %sは変更していません。削除後のテキストは %s にあります。\n";

// The input now lies under the backup name; the filtered text is in the work file.
constexpr std::string_view input_moved_text = "  %sは %s に残っています。削除後のテキストは %s にあります。\n";

// Heads each file's output when one call names several.
constexpr std::string_view input_header_text = "%s:\n";

// When one call names several inputs, a work file that cannot take its
// input's place is removed, so these say why instead of where it is.

// The input was left unchanged: its backup (name) cannot be made (reason).
constexpr std::string_view backup_refused_text = "  %sは変更していません。バックアップ %s を作れません（%s）。\n";

// The input was left unchanged: the filtered text cannot take that name (reason).
constexpr std::string_view placing_refused_text = "  %sは変更していません。削除後のテキストをその名前に置けません（%s）。\n";

// The input now lies under the backup name: the filtered text cannot take
// the input's name (reason).
constexpr std::string_view placing_refused_moved_text = "  %sは %s に残っています。削除後のテキストを %s に置けません（%s）。\n";

}  // namespace teko
