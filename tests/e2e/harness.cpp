// The end-to-end harness: scratch trees and runs of the real binary.
#include "harness.h"
#include "running.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace teko::e2e {

// Builds throwaway directory trees, runs the program in them and works out the text and files a
// test should find afterwards. A Scratch makes its tree when constructed, hands each run to a
// Running together with itself, and deletes the tree when destroyed. ForeignFile and
// MountedFileSystem add a second file system where the host allows one and leave their path empty
// where it does not, so a test has to look at path() first. The remaining functions read results
// back from disk or compose expected text, which console() and shift_jis() bring into the form the
// program prints.
unsigned mode_of(const fs::path& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 0777u : 0u;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Drops the CR of each CR LF pair first and adds one back before each LF for the Windows program,
// so both kinds of input give the same result: "a\r\nb" becomes "a\nb" on Linux and stays as it is
// on Windows. A CR without an LF after it is kept.
std::string console(const std::string& text)
{
    std::string lines;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            continue;
        if (text[at] == '\n' && windows_program)
            lines += '\r';
        lines += text[at];
    }
    return lines;
}

std::string shift_jis(const std::string& utf8)
{
    // The test's own converter, independent of the program's table.
    iconv_t converter = iconv_open("CP932", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("no CP932 converter");
    // Room for two bytes per input byte and a few more, so the single iconv call below does not
    // run out of space.
    std::string out(utf8.size() * 2 + 8, '\0');
    char* in_bytes = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    char* out_bytes = out.data();
    std::size_t out_left = out.size();
    std::size_t result = iconv(converter, &in_bytes, &in_left, &out_bytes, &out_left);
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1))
        throw std::runtime_error("text has no CP932 form");
    // iconv lowers out_left by what it wrote, so the difference is the length of the converted
    // text; the zero filling after it is cut off.
    out.resize(out.size() - out_left);
    return out;
}

std::string program_view(const fs::path& path)
{
    if (!windows_program)
        return path.string();
    // For example, /tmp/a/teko.cfg becomes Z:\tmp\a\teko.cfg. Links in the path are not resolved
    // here.
    std::string view = "Z:" + fs::absolute(path).string();
    for (char& c : view)
        if (c == '/')
            c = '\\';
    return view;
}

std::string fixture(const std::string& name)
{
    return read_file(fs::path(TEKO_FIXTURES) / name);
}

std::string help_screen(const std::string& name, const std::string& pattern_file)
{
    // The fixtures show the place of an installed program's pattern file.
    static const std::string shown = "/usr/local/bin/teko.cfg";
    // For the Windows program "help.sjis" turns into "help.windows.sjis": what follows the first
    // dot is kept.
    std::string screen = console(fixture(windows_program ? "help.windows." + name.substr(name.find('.') + 1) : name));
    std::size_t at = screen.rfind(shown);
    if (at == std::string::npos)
        throw std::runtime_error(name + " shows no pattern file");
    return screen.replace(at, shown.size(), pattern_file);
}

Scratch::Scratch()
{
    std::string templ = (fs::temp_directory_path() / "teko-e2e-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so templ holds the real directory
    // afterwards.
    if (mkdtemp(templ.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    root_ = templ;
    work_ = root_ / "work";
    fs::create_directories(root_ / "bin");
    fs::create_directories(work_);
    // A copy, not a link: the program finds its pattern file from its own
    // resolved path.
    program_ = root_ / "bin" / program_name;
    fs::copy_file(TEKO_BINARY, program_);
    // Needs root_ and the bin directory, so it comes after both. Tests that want other patterns
    // overwrite this one.
    write_patterns(">next\r\n");
}

Scratch::~Scratch()
{
    std::error_code ignored;
    // A test may have taken permissions away from the root, which would keep its entries from
    // being removed. The error codes keep both calls from throwing out of the destructor.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
}

void Scratch::write_patterns(const std::string& bytes) const
{
    std::ofstream(pattern_path(), std::ios::binary | std::ios::trunc) << bytes;
}

std::string Scratch::shown_pattern_file() const
{
    return program_view(fs::canonical(pattern_path()));
}

void Scratch::write(const fs::path& name, const std::string& bytes) const
{
    // The temporary stream is closed at the end of the statement, so the bytes are written out
    // before a later run opens the file.
    std::ofstream(work_ / name, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Scratch::read(const fs::path& name) const
{
    return read_file(work_ / name);
}

bool Scratch::exists(const fs::path& name) const
{
    // Looks at the name itself without following it, so a link whose target is gone still counts
    // as existing.
    return fs::exists(fs::symlink_status(work_ / name));
}

ForeignFile::ForeignFile(const Scratch& scratch, const std::string& name, const std::string& bytes)
{
    const fs::path other_root = "/dev/shm";
    struct stat here, there;
    // Equal device numbers mean both directories are on one file system, which would not serve the
    // test; path_ then stays empty and the destructor removes nothing.
    if (stat(other_root.c_str(), &there) != 0 || stat(scratch.work().c_str(), &here) != 0 ||
        here.st_dev == there.st_dev)
        return;
    path_ = other_root / ("teko-e2e-" + std::to_string(getpid()) + "-" + name);
    std::ofstream(path_, std::ios::binary) << bytes;
}

ForeignFile::~ForeignFile()
{
    if (path_.empty())
        return;
    std::error_code ignored;
    fs::remove(path_, ignored);
    fs::remove(backup(), ignored);
}

void Scratch::open_to_all() const
{
    // The root is included because mkdtemp makes it accessible to its owner alone, which would
    // block the way to bin and work.
    for (const fs::path& path : {root_, root_ / "bin", work_})
        fs::permissions(path, fs::perms::all, fs::perm_options::add);
}

MountedFileSystem::MountedFileSystem(const Scratch& scratch, const std::string& name)
{
    if (geteuid() != 0)
        return;
    // Inside the scratch tree, whose name is unique to this test.
    fs::path point = scratch.root() / name;
    fs::create_directories(point);
    std::string command = "mount -t tmpfs -o size=64m,mode=0755 teko-e2e " + point.string() + " 2>/dev/null";
    // path_ is set only after a successful mount, so the destructor never unmounts something that
    // was not mounted.
    if (std::system(command.c_str()) == 0)
        path_ = point;
}

MountedFileSystem::~MountedFileSystem()
{
    // The lazy form detaches the mount even while something still uses it. Declare this object
    // after its Scratch, so that it is destroyed first and the tree is removed with the mount
    // gone.
    if (!path_.empty())
        std::system(("umount -l " + path_.string() + " 2>/dev/null").c_str());
}

bool MountedFileSystem::make_read_only() const
{
    return std::system(("mount -o remount,ro " + path_.string() + " 2>/dev/null").c_str()) == 0;
}

std::set<std::string> names_in(const fs::path& directory)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

std::string summary_on_disk(const fs::path& log, const fs::path& backup, const std::string& original,
                            const std::string& cleaned, int count, const std::string& shown)
{
    std::string now = read_file(log);
    if (now == cleaned && fs::exists(backup) && read_file(backup) == original)
        return "\r\n  " + std::to_string(count) + " 行が一致し削除しました。\r\n";
    // Still the original, or changed by someone else: not TEKO's text.
    if (now == original || now != cleaned)
        return "\r\n  " + std::to_string(count) + " 行が一致しましたが、" + shown + "は置き換えていません。\r\n";
    return "(" + shown + " is neither cleaned nor as it was)\r\n";
}

std::string keep_backup_advice(const std::string& backup)
{
    return "  " + backup + "には以前の元のテキストが入っています。残しておくために別の名前に変えてから、もう一度実行して下さい。\r\n"
           "  --backup=numbered を付けて実行すると、元のテキストを番号付きの名前（.~1~.SAV など）で残します。\r\n";
}

std::map<std::string, std::string> tree_of(const fs::path& directory)
{
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
        // Lexically: fs::relative would follow a link to the name it leads to.
        std::string name = entry.path().lexically_relative(directory).string();
        // Links are tested first because is_regular_file follows them and would record the
        // target's bytes instead.
        if (entry.is_symlink())
            tree[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            tree[name] = read_file(entry.path());
        else
            tree[name] = "(directory)";
    }
    return tree;
}

RunResult Scratch::run(const std::vector<std::string>& arguments, const RunOptions& options) const
{
    Running running(*this, arguments, options);
    return running.finish();
}

std::set<std::string> hidden_work_files(const std::set<std::string>& names)
{
    std::set<std::string> found;
    for (const std::string& name : names)
        if (name.rfind(".teko-", 0) == 0)
            found.insert(name);
    return found;
}

std::vector<std::string> shim(std::vector<std::string> settings)
{
    settings.push_back(std::string("LD_PRELOAD=") + TEKO_CALL_SHIM);
    // A sanitized program would refuse a library loaded before its runtime.
    settings.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    return settings;
}

std::string report_line(std::uint64_t number, const std::string& excerpt)
{
    std::string digits = std::to_string(number);
    // Both widths are capped before subtracting, since the unsigned sizes would wrap around for a
    // longer text. Number 2 with ">next" gives four spaces, "2: >next" and 65 spaces. The padding
    // counts bytes.
    return std::string(5 - std::min<std::size_t>(digits.size(), 5), ' ') + digits + ": " + excerpt +
           std::string(70 - std::min<std::size_t>(excerpt.size(), 70), ' ') + "\r\n";
}

std::string header(const std::string& name)
{
    return name + ":\r\n";
}

std::string backup_of(const std::string& name)
{
    // "a.log" gives "a.SAV"; a name without a dot is kept whole, so "log" gives "log.SAV".
    return name.substr(0, name.rfind('.')) + ".SAV";
}

std::string busy_log()
{
    std::string text;
    // The 9 is the length of ">next\r\n\r\n", so 40000 rounds of 9 + 102 bytes make 4,440,000.
    text.reserve(busy_prompts * (busy_kept.size() + 9));
    for (int i = 0; i < busy_prompts; ++i)
        text += ">next\r\n\r\n" + busy_kept;
    return text;
}

std::string busy_filtered()
{
    std::string text;
    text.reserve(busy_prompts * busy_kept.size());
    for (int i = 0; i < busy_prompts; ++i)
        text += busy_kept;
    return text;
}

}  // namespace teko::e2e
