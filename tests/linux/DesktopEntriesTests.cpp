/*
 * Checks how desktop entries are read from a search path, found by identifier, path or window, and
 * turned into argument vectors. The index tests write small entry files into folders "a" and "b"
 * under a root of their own and then build an index over both, with "a" taking precedence. An
 * index shows the files as they were when it was built, until refresh() notices a change. The Exec
 * tests need no index: they fill in a DesktopEntry by hand and compare the words expandExec()
 * returns, and the last one starts those words as a real process.
 */
#include "linux/DesktopEntries.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantory {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, and root_ carries the process id and the test's
// name, so no test sees another's entries.
class DesktopEntriesTest : public ::testing::Test {
protected:
    // Process ids are reused, so a folder of the same name may be left from an interrupted run.
    // The root is only removed here; write() creates the folders it needs.
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("vantory-entries-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Puts the group header in front, so a body starts directly with its keys. Parent folders are
    // made on demand, which is also how "b" comes into being, and the file is closed before the
    // path is returned.
    fs::path write(const std::string& dir, const std::string& relative, const std::string& body) {
        const fs::path file = root_ / dir / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "[Desktop Entry]\n" << body;
        return file;
    }
    // Reads the folders at the moment of the call, so entries have to be written first. Either
    // folder may still be missing.
    DesktopEntryIndex index() {
        return DesktopEntryIndex::fromDirectories({root_ / "a", root_ / "b"});
    }

    fs::path root_;
};

TEST_F(DesktopEntriesTest, IndexesApplicationsAndMapsKnownIdentifiers) {
    write("a", "google-chrome.desktop",
          "Type=Application\nName=Google Chrome\nExec=/usr/bin/google-chrome-stable %U\n");
    // A subfolder becomes part of the id, joined with a dash: kde/konsole.desktop is kde-konsole.
    write("a", "kde/konsole.desktop", "Type=Application\nName=Konsole\nExec=konsole\n");
    // This entry and the next two must stay out of the index: one is hidden, one is a link and one
    // has no Exec line.
    write("a", "gone.desktop", "Type=Application\nName=Gone\nExec=gone\nHidden=true\n");
    write("a", "link.desktop", "Type=Link\nName=Link\nURL=https://example.com\n");
    write("a", "noexec.desktop", "Type=Application\nName=Nothing\n");
    write("a", "dev.warp.Warp.desktop", "Type=Application\nName=Warp\nExec=warp-terminal\n");
    // The same id further down the search path is shadowed.
    write("b", "google-chrome.desktop", "Type=Application\nName=Other\nExec=other\n");
    write("b", "ghost.desktop", "Type=Application\nName=Gh\xFF\nExec=ghost\n");

    const auto idx = index();
    std::vector<std::string> ids;
    for (const auto& e : idx.entries())
        ids.push_back(e.id);
    // Sorted because the order of entries() is not what is being checked.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids,
              (std::vector<std::string>{"dev.warp.Warp", "ghost", "google-chrome", "kde-konsole"}));

    // The lookup ignores case, and the result carries the identifier in its usual spelling, not as
    // it was asked for.
    auto chrome = idx.byBundleID("COM.GOOGLE.CHROME");
    ASSERT_TRUE(chrome);
    EXPECT_EQ(chrome->id, "google-chrome");
    EXPECT_EQ(chrome->bundleID, "com.google.Chrome");
    EXPECT_EQ(chrome->name, "Google Chrome");
    // The program is the file name of the first Exec word, without its folder and the field code.
    EXPECT_EQ(chrome->program, "google-chrome-stable");
    EXPECT_EQ(idx.byBundleID("dev.warp.Warp-Stable")->id, "dev.warp.Warp");
    // An entry with no known identifier of its own goes by its id.
    EXPECT_EQ(idx.byBundleID("kde-konsole")->bundleID, "kde-konsole");
    EXPECT_EQ(idx.byPath(chrome->path)->id, "google-chrome");
    // An identifier of an application that is not installed finds nothing, and neither does an
    // empty one.
    EXPECT_FALSE(idx.byBundleID("org.chromium.Chromium"));
    EXPECT_FALSE(idx.byBundleID(""));
    // A name with broken UTF-8 arrives repaired.
    EXPECT_EQ(idx.byBundleID("ghost")->name, "Gh\xEF\xBF\xBD");
}

// Anyone may put something else where entries are looked for: a pipe (an ordinary open would
// wait for a writer for ever), a device or a huge file is passed over without blocking.
TEST_F(DesktopEntriesTest, EntriesThatAreNoRegularFilesArePassedOverWithoutBlocking) {
    // An ordinary entry beside the odd ones shows that the folder was read at all.
    write("a", "real.desktop", "Type=Application\nName=Real\nExec=real\n");
    fs::create_directories(root_ / "a");
    ASSERT_EQ(::mkfifo((root_ / "a" / "pipe.desktop").c_str(), 0644), 0);
    // Reading through this link would never reach an end.
    fs::create_symlink("/dev/zero", root_ / "a" / "zero.desktop");
    // The comment is 5 << 20 = 5,242,880 bytes long. The entry is valid otherwise, so its size
    // alone keeps it out.
    write("a", "huge.desktop",
          "Type=Application\nName=Huge\nExec=huge\nComment=" + std::string(5 << 20, 'x') + "\n");
    const auto idx = index();
    std::vector<std::string> ids;
    for (const auto& e : idx.entries())
        ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"real"}));
    // Reading the pipe directly has to return as well, not only the walk through the folder.
    EXPECT_FALSE(readDesktopEntry(root_ / "a" / "pipe.desktop", "pipe"));
}

TEST_F(DesktopEntriesTest, NoticesApplicationsInstalledOrRemovedAfterTheRead) {
    const std::string entry = "Type=Application\nName=App\nExec=app\n";
    write("a", "old.desktop", entry);
    // Folders last changed long ago; "b" does not exist yet.
    auto settle = [&] {
        // An hour back is far enough that the next write gives the folder a clearly different
        // time, even where file times are coarse.
        const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& dir : {root_ / "a", root_ / "b"})
            if (fs::exists(dir)) fs::last_write_time(dir, past);
    };
    settle();
    auto entries = index();
    EXPECT_FALSE(entries.refresh()) << "nothing changed";

    write("a", "new.desktop", entry);
    EXPECT_TRUE(entries.refresh());
    EXPECT_TRUE(entries.byBundleID("new"));
    // settle() changes the folder times itself, so the first refresh takes that in and its result
    // is ignored; the second one must then report no change.
    settle();
    entries.refresh();
    EXPECT_FALSE(entries.refresh());

    write("b", "later.desktop", entry); // a folder that appears
    EXPECT_TRUE(entries.refresh());
    EXPECT_TRUE(entries.byBundleID("later"));
    settle();
    entries.refresh();

    fs::remove(root_ / "a" / "new.desktop");
    EXPECT_TRUE(entries.refresh());
    EXPECT_FALSE(entries.byBundleID("new"));
    EXPECT_TRUE(entries.byBundleID("old"));
}

TEST_F(DesktopEntriesTest, MatchesWindowsToEntries) {
    write("a", "org.gnome.Calc.desktop", "Type=Application\nName=Calc\nExec=gnome-calc\n");
    write("a", "debian-xterm.desktop",
          "Type=Application\nName=XTerm\nExec=xterm\nStartupWMClass=XTerm\n");
    // Runs xterm too, so the executable alone fits both this entry and debian-xterm; NoDisplay
    // decides between them.
    write("a", "helper.desktop",
          "Type=Application\nName=Helper\nExec=xterm -class Helper\nNoDisplay=true\n");
    write("a", "firefox.desktop", "Type=Application\nName=Firefox\nExec=firefox %u\n");
    // The program lies behind env and an assignment, and both must be skipped to arrive at "tool".
    write("a", "tool.desktop",
          "Type=Application\nName=Tool\nExec=env GDK_BACKEND=x11 /opt/tool/bin/tool\n");
    const auto idx = index();
    struct Case {
        const char* name;
        // Starts with the application id and ends with the executable, with the window's two class
        // names between them. Empty strings are parts the window does not tell.
        WindowIdentity window;
        std::optional<std::string> id;
    } cases[] = {
        {"gtk application id", {"org.gnome.Calc", "calc", "Calc", "whatever"}, "org.gnome.Calc"},
        {"startup class", {"", "xterm", "XTerm", "xterm"}, "debian-xterm"},
        {"class as id", {"", "Navigator", "firefox", "firefox-bin"}, "firefox"},
        {"executable past env", {"", "", "", "tool"}, "tool"},
        {"shown entry wins over helper", {"", "", "", "xterm"}, "debian-xterm"},
        {"unknown", {"", "xlogo", "XLogo", "xlogo"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = idx.match(c.window);
        EXPECT_EQ(e ? std::optional(e->id) : std::nullopt, c.id);
    }
}

TEST(DesktopExec, ExpandsFieldCodesIntoAnArgumentVector) {
    auto entry = [](std::string exec) {
        DesktopEntry e;
        e.exec = std::move(exec);
        e.name = "My App";
        e.path = "/apps/my.desktop";
        return e;
    };
    using V = std::vector<std::string>;
    // Extra arguments go in just before the targets at the field code, or at the end when there is
    // none. An empty expected means the line cannot be run. For "$'()" inside quotes the value
    // becomes '$'\''()': the quote is closed, an escaped one is added and the quote is opened
    // again, so the shell reads the value back unchanged.
    struct Case {
        const char* name;
        std::string exec;
        V arguments;
        V targets;
        std::optional<V> expected;
    } cases[] = {
        {"arguments at %U",
         "chrome %U --flag",
         {"--new-window"},
         {"https://a"},
         V{"chrome", "--new-window", "https://a", "--flag"}},
        {"appended without a code", "xterm", {"-e", "top"}, {}, V{"xterm", "-e", "top"}},
        {"single target at %f", "viewer %f", {}, {"/a", "/b"}, V{"viewer", "/a"}},
        {"lone codes dropped", "app %i %c %k %d", {}, {}, V{"app", "My App", "/apps/my.desktop"}},
        {"embedded code", "app --url=%u", {}, {"x:y"}, V{"app", "--url=x:y"}},
        {"percent escape", "app 100%%", {}, {}, V{"app", "100%"}},
        {"quoted program", "\"/opt/My App/run\" %F", {}, {"/f"}, V{"/opt/My App/run", "/f"}},
        // Shell syntax stays literal text: nothing runs it.
        {"no shell", "app", {"$(rm -rf ~); `x`"}, {}, V{"app", "$(rm -rf ~); `x`"}},
        {"unbalanced quote", "app \"oops", {}, {}, std::nullopt},
        {"empty line", "  ", {}, {}, std::nullopt},
        {"escapes in double quotes", "app \"a\\\"b \\$x\"", {}, {}, V{"app", "a\"b $x"}},
        // Inside quotes a code is shell text: its value arrives as one shell-quoted word.
        {"quoted code is shell-quoted",
         "sh -c \"open %u\"",
         {},
         {"$'()"},
         V{"sh", "-c", "open '$'\\''()'"}},
        {"single-quoted code",
         "sh -c 'open %f'",
         {},
         {";touch x"},
         V{"sh", "-c", "open ';touch x'"}},
        {"quoted list", "sh -c \"open %F\"", {}, {"a b", "c"}, V{"sh", "-c", "open 'a b' 'c'"}},
        {"quoted name", "sh -c \"echo %c\"", {}, {}, V{"sh", "-c", "echo 'My App'"}},
        {"no target for a quoted code", "sh -c \"open %u\"", {}, {}, V{"sh", "-c", "open "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expandExec(entry(c.exec), c.arguments, c.targets), c.expected);
    }
    // A role's entry (the browser standing for another desktop's) names its file for %k.
    auto role = entry("app %k");
    role.path += "#com.apple.Safari";
    // What follows the '#' only tells the role apart; %k has to give the path of the real file.
    EXPECT_EQ(expandExec(role, {}, {}), (V{"app", "/apps/my.desktop"}));
}

// A hostile entry run for real: whatever the target holds, the shell inside the Exec line sees
// one word and runs nothing else.
TEST(DesktopExec, NoTargetBecomesShellCode) {
    const fs::path dir = fs::temp_directory_path() / ("vantory-exec-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    DesktopEntry entry;
    entry.name = "Hostile";
    // expandExec turns %%s into %s and %u into a quoted word, so ";touch x" gives printf '%s'
    // ';touch x' > out. With no newline in the format, the file holds exactly the target.
    entry.exec = "sh -c \"printf '%%s' %u > out\"";
    const std::string targets[] = {
        "$'()",          ";touch x",        "$(touch y)", "`touch z`",
        "'; touch w; '", "\"; touch v; \"", "a\nb",       "warp://x?$'(touch u)'",
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        const auto argv = expandExec(entry, {}, {target});
        ASSERT_TRUE(argv);
        // execvp wants mutable pointers ending in a null one. They point into argv's strings, so
        // argv must stay unchanged until the child has started.
        std::vector<char*> raw;
        for (const auto& a : *argv)
            raw.push_back(const_cast<char*>(a.c_str()));
        raw.push_back(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Changing folder in the child leaves the test's own working folder alone and makes
            // "out" land in dir.
            if (chdir(dir.c_str()) != 0) _exit(126);
            execvp(raw[0], raw.data());
            // Reached only if execvp failed. _exit ends the child at once, so it neither goes on
            // running tests nor flushes output buffers copied from the parent.
            _exit(127);
        }
        int status = 0;
        // The file is complete only after the shell has ended, so the wait comes before the read.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::ifstream in(dir / "out");
        const std::string written((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(written, target);
        // With "out" gone the folder must be empty; a file such as x or y would come from a touch
        // in the target that ran.
        fs::remove(dir / "out");
        EXPECT_TRUE(fs::is_empty(dir)) << "the target ran as shell code";
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace vantory
