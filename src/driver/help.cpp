// The help screen, printed for -h and --help and when no file is named, and
// the version line.
#include "driver/driver.h"

#include <string_view>

namespace teko {

namespace {

// The version the build was configured with.
constexpr std::string_view version = TEKO_VERSION;

#if defined(_WIN32)
#define TEKO_HELP_NAME "TEKO"
#else
#define TEKO_HELP_NAME "teko"
#endif

// Every line fits 78 columns (a full-width character takes two), the width
// of the rule lines, so that the screen reads on an 80-column console.
constexpr std::string_view help_texts[] = {
    "-------< テキストファイルの不要行を削除します >-------------------------------\n\n",
    "   書式:   " TEKO_HELP_NAME " [オプション] [--] ファイル名...\n",
    "           " TEKO_HELP_NAME " -- *.LOG           ログの置き場全体を一度に\n",
    "           コマンド | " TEKO_HELP_NAME " - > 出力   標準入力から標準出力へ\n\n",
    "   機能:   テキストファイルを読み、パターンファイルに登録された文字列で始まる\n",
    "           行と、その直後の空行（改行だけの行）一つを削除します。削除した行\n",
    "           は行番号を付けて表示し、元のファイルは拡張子を .SAV にした名前で\n",
    "           残します（0416.LOG → 0416.SAV、NOTES → NOTES.SAV）。拡張子は\n",
    "           なくても構いません。ファイル名はいくつでも指定でき、順に処理し\n",
    "           ます。\n\n",
#if defined(_WIN32)
    "   オプション（大文字でも同じ。/n は -n とも書けます）:\n",
    "     /?, /h, --help       この説明を表示します\n",
    "     /V, --version        版数を表示します\n",
    "     /n, --dry-run        何も変更せず、削除する行と結果だけを表示します\n",
    "     /c, --check          変更されるファイルの名前だけを一行ずつ表示します\n",
    "                          （何も変更しない /n の一種。/n、/q は付けても同じ）\n",
    "     /q, --quiet          削除した行を表示しません（集計とエラーは表示）\n",
    "     /f FILE, /f:FILE     パターンファイルとして FILE を使います\n",
    "     --patterns=FILE      （/f と同じ）\n",
#else
    "   オプション:\n",
    "     -h, --help           この説明を表示します\n",
    "     -V, --version        版数を表示します\n",
    "     -n, --dry-run        何も変更せず、削除する行と結果だけを表示します\n",
    "     -c, --check          変更されるファイルの名前だけを一行ずつ表示します\n",
    "                          （何も変更しない -n の一種。-n、-q は付けても同じ）\n",
    "     -q, --quiet          削除した行を表示しません（集計とエラーは表示）\n",
    "     -f, --patterns=FILE  パターンファイルとして FILE を使います\n",
#endif
    "     -b, --backup[=CONTROL]\n",
    "           元のファイルを残す名前の付け方: simple（既定）は NAME.SAV、\n",
    "           numbered は NAME.SAV が既にあれば NAME.~N~.SAV（N は今ある最大の\n",
    "           番号 + 1）、existing は番号付きがあれば numbered、なければ simple。\n",
    "           値なしの -b は環境変数 VERSION_CONTROL の値、それもなければ\n",
    "           existing です。\n",
#if defined(_WIN32)
    "     --                   以後はすべてファイル名です（/ や - で始まる名前も）\n\n",
#else
    "     --                   以後はすべてファイル名です（- で始まる名前も）\n\n",
#endif
    "   パターンファイル: 一行に一つ、削除する行の先頭を登録します。数に制限\n",
    "           はありません。; で始まる行は注釈、空行は区切りです。Shift_JIS、\n",
#if defined(_WIN32)
    "           UTF-8、UTF-16 のどれで保存しても使えます。/f がなければ、次の\n",
#else
    "           UTF-8、UTF-16 のどれで保存しても使えます。-f がなければ、次の\n",
#endif
    "           うち先にあるものを使います。\n",
#if defined(_WIN32)
    "             %APPDATA%\\teko\\TEKO.cfg\n",
    "             TEKO.EXE と同じフォルダーの TEKO.cfg\n\n",
#else
    "             $XDG_CONFIG_HOME/teko/teko.cfg（~/.config/teko/teko.cfg）\n",
    "             プログラムと同じディレクトリーの teko.cfg\n\n",
#endif
    "   終了コード: 0 正常終了、1 エラー、255 削除後のテキストを元の名前に置け\n",
    "           なかった（元のファイルはそのまま）\n",
#if defined(_WIN32)
    "           /c では 0 変更なし、2 変更あり、1 エラー（バックアップ名の重複も）\n\n",
#else
    "           -c では 0 変更なし、2 変更あり、1 エラー（バックアップ名の重複も）\n\n",
#endif
    "------------------------------------------------------------------------------\n",
#if defined(_WIN32)
    // The file's name in the zip, where Notepad opens it by its extension.
    "   使用・再配布の条件は添付の LICENSE.txt（MIT License）に従って下さい。\n",
    "   LICENSE.txt の通り、実行した結果について作者は一切の責任を負いません。\n",
#else
    "   使用・再配布の条件は添付の LICENSE（MIT License）に従って下さい。\n",
    "   LICENSE の通り、実行した結果について作者は一切の責任を負いません。\n",
#endif
};

// The banner: program name and version.
constexpr std::string_view banner_text = "TEKO   version %s   不要行削除フィルタ\n";

// Where this call reads its pattern file from: the one place a user cannot
// guess, since it depends on -f, the user's own file and the executable.
constexpr std::string_view pattern_place_text = "   パターンファイルの場所: %s\n";

constexpr std::string_view version_text = "TEKO version %s\n";

}  // namespace

void show_help(RunState& state, std::string_view pattern_file)
{
    console_print(state.console, banner_text, {version});
    // Printed as they stand: "%APPDATA%" is no conversion.
    for (std::string_view text : help_texts)
        put_program_text(state.console, text);
    console_print(state.console, pattern_place_text, {SystemName{pattern_file}});
}

void show_version(RunState& state)
{
    console_print(state.console, version_text, {version});
}

}  // namespace teko
