// The program's messages beyond the help screen, kept together so that every
// wording stands in one place.
#pragma once

#include <string_view>

namespace teko {

// The file could not be opened: one text for every file, used as it stands.
constexpr std::string_view open_failure_text = "%sはオープンできません\n";

// How a user asks for the help screen, named in usage errors.
#if defined(_WIN32)
constexpr std::string_view help_command = "TEKO /?";
#else
constexpr std::string_view help_command = "teko --help";
#endif

// There is no such option; the help screen is there. A name that begins with
// '-' is given after "--" or with a directory part.
constexpr std::string_view unknown_option_text =
    "%s というオプションはありません。使い方は %s で見られます。\n"
    "名前が - で始まるファイルは -- の後に書くか、./-x.LOG のように指定して下さい。\n";

// The option needs a file name after it.
constexpr std::string_view missing_argument_text =
    "オプション %s の後にはファイル名が要ります。使い方は %s で見られます。\n";

// The option takes no value.
constexpr std::string_view unexpected_argument_text = "オプション %s は値を取りません。使い方は %s で見られます。\n";

// "-" (standard input) is allowed only as the one name of a call.
constexpr std::string_view standard_input_among_names_text =
    "- （標準入力）は他のファイル名と一緒には指定できません。使い方は %s で見られます。\n";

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

// Standard output could not be written (reason) while the run of a file
// went on: that file was not changed, or was already put in place.
constexpr std::string_view console_failure_placed_text =
    "標準出力に書き込めません（%s）。%sは置き換え済みです\n";

// Names of the call that were not processed after the console failed.
constexpr std::string_view names_left_text = "残りの %d 個のファイルは処理していません\n";

// A dry run: the entries that match in both their UTF-8 and CP932 forms.
constexpr std::string_view second_forms_text = "次の登録は UTF-8 と Shift_JIS（CP932）の両方で照合します:\n";
constexpr std::string_view second_form_entry_text = "  %s\n";

// A dry run: N lines match and a real run would delete them.
constexpr std::string_view would_delete_text = "\n  %d 行が一致しました。実行すると削除されます。\n";

// A dry run: a real run would keep the input under the backup name and put
// the filtered text under the input's name.
constexpr std::string_view would_place_text = "  %sは %s になり、削除後のテキストが %s になります。\n";

// A dry run: an earlier name of this call would take this backup name.
constexpr std::string_view backup_taken_in_call_text = "  %sは、この呼び出しで先に処理するファイルのバックアップになります。\n";

// A dry run: the input would stay as it is.
constexpr std::string_view would_keep_text = "  %sは変更されません。\n";

// The directory cannot be written (reason).
constexpr std::string_view directory_not_writable_text = "  %sには書き込めません（%s）。\n";

// Standard input: it could not be read (reason); what went out is incomplete.
constexpr std::string_view standard_input_failure_text = "標準入力を読み込めません（%s）。標準出力への出力は不完全です\n";

// Standard input: standard output could not be written (reason).
constexpr std::string_view standard_output_failure_text = "標準出力に書き込めません（%s）。出力は不完全です\n";

// Standard input: standard output is the same file.
constexpr std::string_view output_is_input_text = "標準出力が標準入力と同じファイルなので処理できません\n";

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

// The input is also standard output, or standard output is the work file.
constexpr std::string_view output_is_file_text = "標準出力が %s と同じファイルなので処理できません\n";

// Standard output could not be written (reason); the input was not changed.
constexpr std::string_view console_failure_text = "標準出力に書き込めません（%s）。%sは変更していません\n";

// Another TEKO is running in this directory.
constexpr std::string_view directory_busy_text = "このディレクトリでは別の TEKO が実行中なので処理できません\n";

// The work file could not be removed (reason).
constexpr std::string_view remove_failure_text = "%sを削除できません（%s）\n";

// The file has CR line ends and not one LF, so it was read as one line.
constexpr std::string_view carriage_returns_only_text =
    "  このファイルには LF の改行がなく CR だけがあるので、全体を 1 行として読みました。\n";

// The input was changed while TEKO ran, so it was not replaced.
constexpr std::string_view input_changed_text = "  %sは実行中に変更されたので置き換えていません。\n";

// The work file was replaced by another file while TEKO ran, so the input
// was left as it was.
constexpr std::string_view work_replaced_text = "  %sが実行中に別のファイルに置き換えられたので、%sは変更していません。\n";

// The filtered text is in the work file.
constexpr std::string_view work_kept_text = "  削除後のテキストは %s にあります。\n";

// The backup name already exists.
constexpr std::string_view backup_exists_text = "  %sは既にあります。\n";

// A rename failed (reason).
constexpr std::string_view rename_failure_text = "  %sを %s に改名できません（%s）。\n";

// The work file and the input lie on different file systems.
constexpr std::string_view other_file_system_text = "  TEKO はログのあるディレクトリで実行して下さい。\n";

// The input is under its own name and under the backup name too (reason).
constexpr std::string_view input_under_both_text = "  %sは %s にもあります（%s）。\n";

// The filtered text took the input's name but the work file's name could not
// be removed (reason); the original is under the backup name.
constexpr std::string_view filtered_under_both_text =
    "  削除後のテキストは %s にあります。%s を消せません（%s）。元のテキストは %s にあります。\n";

// The renames are done but could not be forced to disk (reason).
constexpr std::string_view directory_sync_failure_text =
    "  名前の変更をディスクに書き込めません（%s）。%sと %s はできています。\n";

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
