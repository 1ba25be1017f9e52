// The help screen, printed when no file is named or the named file cannot be
// opened.
#include "driver/driver.h"

#include <string_view>

#include "filter/file_names.h"
#include "filter/patterns.h"
#include "platform/platform.h"

namespace teko {

namespace {

constexpr std::string_view help_texts[] = {
    "TEKO   version 1.01   不要行削除フィルタ\n",
    "-------< テキストファイルの不要行を削除します >-------------------------------\n\n",
    "   書式:   TEKO  file-name (拡張子必要)\n\n",
    "   機能:   テキストファイルを読み TEKO.CFG に登録された行とその行が先頭から\n",
    "   　　　　一致した場合、その行を削除します。\n",
    "           また一致した次の行が空行（先頭が改行）ならその行も削除します。\n",
    "           TEKO.EXE  はﾊﾟｽの通ったﾃﾞｨﾚｸﾄﾘｰ に、TEKO.CFGは TEKO.EXE と同じ\n",
    "           ﾃﾞｨﾚｸﾄﾘｰ に置いて下さい。\n",
    "\n",
    "   使用法: 過去のログを大量にためている場合等で、一画面ごとに  >next  とか\n",
    "   　　　　が保存されていてログが読みにくい、容量が勿体ない、といった場合に\n",
    "           TEKO.CFG に >next と登録して TEKO を実行すると、その行を削除しま\n",
    "           す。\n",
    "\n",
    "\n",
    "           TEKO.CFG　には５０行までの登録ができます。\n\n",
    "------------------------------------------------------------------------------\n",
    "   使用・再配布の条件は添付の LICENSE（MIT License）に従って下さい。\n",
    "   LICENSE の通り、実行した結果について作者は一切の責任を負いません。\n",
};

// Where this program reads its pattern file from: the one place a user
// cannot guess, since it follows the executable.
constexpr std::string_view pattern_place_text = "   TEKO.CFG の場所: %s\n";

}  // namespace

void show_help(RunState& state, std::string_view pattern_file)
{
    for (std::string_view text : help_texts)
        console_print(state.console, text);
    console_print(state.console, pattern_place_text, {SystemName{pattern_file}});
}

std::string pattern_file_for_help(const char* argument_0)
{
    std::string own_path = platform::own_executable_path(argument_0);
    return own_path.empty() ? strip_extension(argument_0) + pattern_extension : pattern_file_in_use(own_path);
}

}  // namespace teko
