// The driver's messages. Each is one line that stands alone: what failed and
// why, where the input is now, or what to do, so that a run's message is the
// lines that apply, the same for one name as for many.
#pragma once

#include <string_view>

namespace teko {

// Heads each file's output when one call names several.
constexpr std::string_view input_header_text = "%s:\n";

// There were no lines to delete.
constexpr std::string_view nothing_deleted_text = "\n  削除対象行はありませんでした。\n";

// N lines matched and were deleted.
constexpr std::string_view deleted_count_text = "\n  %d 行が一致し削除しました。\n";

// N lines matched, but the log could not be replaced (the reason on
// standard error).
constexpr std::string_view not_replaced_count_text = "\n  %d 行が一致しましたが、%sは置き換えていません。\n";

// The file has CR line ends and not one LF, so it was read as one line.
constexpr std::string_view carriage_returns_only_text =
    "  このファイルには LF の改行がなく CR だけがあるので、全体を 1 行として読みました。\n";

// Where the input is.

// The input was left as it was.
constexpr std::string_view input_unchanged_text = "  %sは変更していません。\n";

// The input could not return to its name: it is under the backup name.
constexpr std::string_view input_at_backup_text = "  元のテキストは %s にあります。\n";

// Both new names are in place (after a failure to force them to disk).
constexpr std::string_view both_in_place_text = "  %sと %s はできています。\n";

// What failed, before any file was touched.

// Standard output, or standard error, is the same file as an input.
constexpr std::string_view output_is_file_text = "標準出力が %s と同じファイルなので処理できません\n";
constexpr std::string_view errors_into_file_text = "標準エラー出力が %s と同じファイルなので処理できません\n";

// A name of the call is the pattern file of the call ...
constexpr std::string_view pattern_file_is_input_text =
    "%sはこの呼び出しのパターンファイルなので、処理するファイルには指定できません。どのファイルも変更していません\n";

// ... given with -f: how a name that begins with "-f" is written.
constexpr std::string_view pattern_file_given_text =
    "  パターンファイルは -f %s で指定されています。名前が - で始まるファイルは -- の後に書くか、./ を付けて指定して下さい\n";

// There was not memory enough to go on: the logs not yet replaced are as
// they were, and no work file is left.
constexpr std::string_view out_of_memory_text = "メモリが足りないので中止しました。置き換えていないファイルは変更していません\n";

// The input's backup name is its own name.
constexpr std::string_view input_is_own_backup_text = "%sはバックアップと同じ名前になるので処理できません。\n";

// ... and what to do about it.
constexpr std::string_view rename_input_text = "  拡張子を .SAV 以外に変えてから、もう一度実行して下さい。\n";

// The backup name made for a log that was then left as it was would not go:
// it is another name of the log, the same text, not an earlier original.
constexpr std::string_view backup_left_text =
    "  バックアップ %s を消せませんでした（%s）。%sと同じファイルのもう一つの名前として残っています。\n";

// Another program holds a lock on the input, or has it open so that it
// cannot be used; which program (another TEKO among them) cannot be told.
constexpr std::string_view input_locked_text =
    "%sは他のプログラムが開いているかロックしているので処理できません。\n";

// Another program holds the input open and lets no one rename it ...
constexpr std::string_view input_in_use_text = "%sは他のプログラムが開いているので処理できません。\n";

// ... and what to do about it.
constexpr std::string_view close_other_program_text = "  そのプログラムを閉じてから、もう一度実行して下さい。\n";

// The input could not be locked (reason).
constexpr std::string_view lock_failure_text = "%sをロックできません（%s）。\n";

// The input could not be read (reason).
constexpr std::string_view input_read_failure_text = "%sを読み込めません（%s）。\n";

// The input, or its directory, is flagged so that no one can rename or
// remove it: its name cannot take the cleaned text, nor can it become the
// backup ...
constexpr std::string_view append_only_input_text = "%sには追記しかできない属性（chattr +a）があるので処理できません。\n";
constexpr std::string_view immutable_input_text = "%sには変更できない属性（chattr +i）があるので処理できません。\n";
constexpr std::string_view append_only_directory_text =
    "%sのディレクトリ %s には追記しかできない属性（chattr +a）があるので処理できません。\n";
constexpr std::string_view immutable_directory_text =
    "%sのディレクトリ %s には変更できない属性（chattr +i）があるので処理できません。\n";

// The input's directory is sticky and the input is another user's: only
// its owner, or the directory's, may rename or remove it ...
constexpr std::string_view sticky_directory_text =
    "%sのディレクトリ %s にはスティッキービット（chmod +t）があり、ほかのユーザーのファイルは置き換えられないので処理できません。\n";
constexpr std::string_view sticky_owner_text = "  %sの所有者か、ディレクトリの所有者が実行して下さい。\n";

// ... and what to do about it.
constexpr std::string_view remove_flag_text = "  その属性を外して（chattr -a、chattr -i）から、もう一度実行して下さい。\n";

// What failed while the run went on.

// The work file could not be made in the input's directory (reason).
constexpr std::string_view work_create_failure_text = "%sに作業ファイルを作れません（%s）。\n";

// The input's owner could not be given to the new file (reason).
constexpr std::string_view owner_not_kept_text = "  %sの所有者を新しいファイルに引き継げません（%s）。新しいファイルの所有者は実行したユーザーです。\n";

// The filtered text could not be written (reason).
constexpr std::string_view write_failure_text = "削除後のテキストを書き込めません（%s）。\n";

// Standard output could not be written (reason).
constexpr std::string_view console_failure_text = "標準出力に書き込めません（%s）。\n";

// The work file could not be removed (reason).
constexpr std::string_view remove_failure_text = "  作業ファイル %s を削除できません（%s）。\n";

// What failed at the placing.

// The input was changed while TEKO ran, so it was not replaced.
constexpr std::string_view input_changed_text = "  %sは実行中に変更されたので置き換えていません。\n";

// The file system had no locks, so another run may have worked on the input
// at the same time: what the two messages above may come from.
constexpr std::string_view no_locks_text =
    "  このファイルシステムではロックが使えないので、%sを同時に処理した他のプログラムがあったのかもしれません。\n";

// The backup name already exists ...
constexpr std::string_view backup_exists_text = "  %sは既にあります。\n";

// ... and what it holds, and what to do about it: it is an earlier
// original, perhaps the only one, so it is kept.
constexpr std::string_view move_backup_text =
    "  %sには以前の元のテキストが入っています。残しておくために別の名前に変えてから、もう一度実行して下さい。\n";

// ... which an earlier log of this call took as its backup name.
constexpr std::string_view backup_shared_text =
    "  %sは、この呼び出しで先に置き換えた %s の元のテキストで、%sとバックアップ名が同じです。残しておくために別の名前に変えてから、もう一度実行して下さい。\n";

// ... or how to keep every backup: numbered ones beside it.
constexpr std::string_view numbered_hint_text =
    "  --backup=numbered を付けて実行すると、元のテキストを番号付きの名前（.~1~.SAV など）で残します。\n";

// The summary of a run whose backup name its series chose.
constexpr std::string_view backup_named_text = "  %sの元のテキストは %s に残します。\n";

// The backup name the summary gave was taken by another run meanwhile: the
// original is under the next name of the series.
constexpr std::string_view backup_moved_text = "  %sは実行中に別のファイルが使ったので、元のテキストは %s に残しました。\n";

// The backup could not be made (reason).
constexpr std::string_view backup_failure_text = "  バックアップ %s を作れません（%s）。\n";

// The work file was replaced by another file under its name while TEKO ran.
constexpr std::string_view work_replaced_text = "  作業ファイルが実行中に別のファイルに置き換えられました。\n";

// The filtered text could not take the input's name (reason).
constexpr std::string_view placing_failure_text = "  削除後のテキストを %s に置けません（%s）。\n";

// Another file had taken the input's name meanwhile; it is now under a
// hidden name beside it.
constexpr std::string_view other_file_kept_text =
    "  %sは実行中に別のファイルに置き換えられていました。そのファイルは %s にあります。\n";

// The input's name no longer reaches the original file (after a step that
// could not be undone); where the original is follows.
constexpr std::string_view input_name_elsewhere_text = "  %sは元のファイルではなくなっています。\n";

// ... and no name of the original could be found or given.
constexpr std::string_view input_name_lost_text = "  元のテキストのある名前が見つかりません。\n";

// The work file's name had been given to another file, which the placing put
// under the input's name and could not take back from it (reason).
constexpr std::string_view other_file_at_input_text = "  そのファイルが %s になり、元に戻せません（%s）。\n";

// The input was changed while it was placed, and the placing could not be
// undone (reason); without a reason, the system offers no way to undo it.
constexpr std::string_view changed_when_placed_text = "  %sは置き換えの途中で変更されました。元に戻せません（%s）。\n";
constexpr std::string_view changed_when_placed_no_undo_text = "  %sは置き換えの途中で変更されました。\n";

// ... where the two texts are, or where the filtered text is.
constexpr std::string_view texts_after_change_text = "  削除後のテキストは %s に、変更された元のテキストは %s にあります。\n";
constexpr std::string_view filtered_text_at_text = "  削除後のテキストは %s にあります。\n";

// The input's mode, owner or ACL was changed while it was placed, and the
// new file could not be given the change (reason).
constexpr std::string_view access_not_carried_text =
    "  %sのアクセス権が置き換えの途中で変更されましたが、新しいファイルに引き継げません（%s）。\n";

// The hidden name used while placing could not be removed (reason); it is
// one more name of the original, the backup.
constexpr std::string_view hidden_name_left_text = "  %sを削除できません（%s）。これは %s と同じファイルの別名です。\n";

// The renames are done but could not be forced to disk (reason).
constexpr std::string_view directory_sync_failure_text = "  名前の変更をディスクに書き込めません（%s）。\n";

// How a user asks for the help screen, named in usage errors.
#if defined(_WIN32)
constexpr std::string_view help_command = "TEKO /?";
#else
constexpr std::string_view help_command = "teko --help";
#endif

// There is no such option; the help screen is there. A name that begins with
// '-' is given after "--" or with a directory part; on Windows one that
// begins with '/' too, a file in the drive's root as \x.LOG.
#if defined(_WIN32)
constexpr std::string_view unknown_option_text =
    "%s というオプションはありません。使い方は %s で見られます。\n"
    "名前が - か / で始まるファイルは -- の後に書くか、.\\-x.LOG や \\x.LOG（ドライブの\n"
    "ルートのファイル）のように指定して下さい。\n";
#else
constexpr std::string_view unknown_option_text =
    "%s というオプションはありません。使い方は %s で見られます。\n"
    "名前が - で始まるファイルは -- の後に書くか、./-x.LOG のように指定して下さい。\n";
#endif

// The option needs a file name after it.
constexpr std::string_view missing_argument_text =
    "オプション %s の後にはファイル名が要ります。使い方は %s で見られます。\n";

// The option takes no value.
constexpr std::string_view unexpected_argument_text = "オプション %s は値を取りません。使い方は %s で見られます。\n";

// A CONTROL of --backup, or VERSION_CONTROL's value, that names no way of
// backing up; the valid ones follow.
constexpr std::string_view invalid_control_text =
    "--backup の値 %s は使えません。使えるのは simple（never）、numbered（t）、existing（nil）です。使い方は %s で見られます。\n";
constexpr std::string_view invalid_version_control_text =
    "環境変数 VERSION_CONTROL の値 %s は使えません。使えるのは simple（never）、numbered（t）、existing（nil）です。使い方は %s で見られます。\n";

// none or off: TEKO always keeps the original under a backup name.
constexpr std::string_view control_refused_text =
    "TEKO は元のテキストを必ずバックアップに残すので、%s は使えません。使えるのは simple（never）、numbered（t）、existing（nil）です。\n";
constexpr std::string_view version_control_refused_text =
    "TEKO は元のテキストを必ずバックアップに残すので、環境変数 VERSION_CONTROL の値 %s は使えません。使えるのは simple（never）、numbered（t）、existing（nil）です。\n";

// "-" (standard input) is allowed only as the one name of a call.
constexpr std::string_view standard_input_among_names_text =
    "- （標準入力）は他のファイル名と一緒には指定できません。使い方は %s で見られます。\n";

// A check was given no name (the help screen is there).
constexpr std::string_view no_name_text = "ファイル名がありません。使い方は %s で見られます。\n";

// The names of the call that were not processed when it ended early.
constexpr std::string_view names_left_text = "残りの %d 個のファイルは処理していません\n";

// A dry run: the entries that match in both their UTF-8 and CP932 forms.
constexpr std::string_view second_forms_text = "次の登録は UTF-8 と Shift_JIS（CP932）の両方で照合します:\n";

constexpr std::string_view second_form_entry_text = "  %s\n";

// A dry run: N lines match and a real run would delete them.
constexpr std::string_view would_delete_text = "\n  %d 行が一致しました。実行すると削除されます。\n";

// A dry run: N lines match, but a real run would not replace the input
// (the reason on standard error).
constexpr std::string_view would_not_replace_text = "\n  %d 行が一致しましたが、%sは置き換えられません。\n";

// A dry run: a real run would keep the input under the backup name and put
// the filtered text under the input's name.
constexpr std::string_view would_place_text = "  %sは %s になり、削除後のテキストが %s になります。\n";

// A dry run: an earlier name of this call would take this backup name.
constexpr std::string_view backup_taken_in_call_text = "  %sは、この呼び出しで先に処理するファイルのバックアップになります。\n";

// A dry run: the input would stay as it is.
constexpr std::string_view would_keep_text = "  %sは変更されません。\n";

// A dry run: an earlier name of this call would have cleaned this file, so
// a real run reads the cleaned text.
constexpr std::string_view cleaned_in_call_text = "  %sは、この呼び出しで先に処理する名前で削除後のテキストになっています。\n";

// Standard input: it could not be read (reason); what went out is incomplete.
constexpr std::string_view standard_input_failure_text = "標準入力を読み込めません（%s）。標準出力への出力は不完全です\n";

// Standard input: standard output could not be written (reason).
constexpr std::string_view standard_output_failure_text = "標準出力に書き込めません（%s）。出力は不完全です\n";

// Standard input: standard output is the same file.
constexpr std::string_view output_is_input_text = "標準出力が標準入力と同じファイルなので処理できません\n";

// Standard output failed once this run was over: its file is cleaned, or
// had nothing to delete.
constexpr std::string_view input_finished_text = "  %sの処理は済んでいます。\n";

// Standard output failed after this log was given its cleaned text.
constexpr std::string_view input_cleaned_text = "  %sは %d 行を削除して置き換えました。\n";

// Standard output failed in a dry run, which changes nothing.
constexpr std::string_view dry_run_unchanged_text = "  試しの実行（-n）なので、どのファイルも変更していません。\n";


// A signal ends the call: the line its handler writes after the signal's
// name, made of these parts ("SIGINT で中断しました。3 個のファイルを置き換え
// ました。d.LOG、e.LOGは変更していません。残りの 40 個のファイルは開いていません。").
constexpr std::string_view interrupted_text = " で中断しました。";
constexpr std::string_view interrupted_placed_text = " 個のファイルを置き換えました。";
constexpr std::string_view interrupted_unchanged_text = "は変更していません。";
constexpr std::string_view interrupted_more_text = "ほか ";
constexpr std::string_view interrupted_more_after_text = " 個のファイルは変更していません。";
constexpr std::string_view interrupted_left_text = "残りの ";
constexpr std::string_view interrupted_left_after_text = " 個のファイルは開いていません。";
constexpr std::string_view interrupted_dry_run_text = "試しの実行（-n）なので、どのファイルも変更していません。";
constexpr std::string_view interrupted_separator_text = "、";

}  // namespace teko
