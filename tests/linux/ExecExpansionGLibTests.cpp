// Exec lines expanded as GLib expands them: GLib itself launches each entry (through a recorder
// that stands in for its launch helper and writes down the command it was given), and our
// expansion must give the same command. A value GLib would let out of the quotes it stands in
// must instead arrive as one shell-quoted word.

#include "linux/DesktopEntries.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace vantory {
namespace {

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

// GLib's launch of one entry, with the commands it started (one per process it would start).
class GLibLauncher {
public:
    GLibLauncher() {
        root_ = fs::temp_directory_path() / ("vantory-glib-exec-" + std::to_string(getpid()));
        fs::create_directories(root_);
        recorder_ = root_ / "recorder";
        record_ = root_ / "record";
        // Each argument as its length in bytes and its bytes (dash counts bytes).
        std::ofstream(recorder_)
            << "#!/bin/sh\n"
               "{ printf '%s\\n' \"$#\"\n"
               "  for a in \"$@\"; do printf '%s:%s\\n' \"${#a}\" \"$a\"; done\n"
               "} >> \"$VANTORY_EXEC_RECORD\"\n";
        fs::permissions(recorder_, fs::perms::owner_all);
        // GLib reads its launch helper's path once per process, the first time it launches.
        ::setenv("GIO_LAUNCH_DESKTOP", recorder_.c_str(), 1);
        ::setenv("VANTORY_EXEC_RECORD", record_.c_str(), 1);
    }
    ~GLibLauncher() { fs::remove_all(root_); }

    struct Result {
        bool accepted = false;            // GLib loaded the entry
        std::optional<DesktopEntry> ours; // the same entry as we read it
        std::vector<Argv> commands;       // empty: the launch failed
    };

    Result launch(const std::string& exec, const std::vector<std::string>& targets) {
        Result result;
        const fs::path file = root_ / ("entry" + std::to_string(++count_) + ".desktop");
        std::unique_ptr<GKeyFile, void (*)(GKeyFile*)> keys(g_key_file_new(), g_key_file_free);
        g_key_file_set_string(keys.get(), "Desktop Entry", "Type", "Application");
        g_key_file_set_string(keys.get(), "Desktop Entry", "Name", "MyApp");
        g_key_file_set_string(keys.get(), "Desktop Entry", "Icon", "my-icon");
        g_key_file_set_string(keys.get(), "Desktop Entry", "Exec", exec.c_str());
        if (!g_key_file_save_to_file(keys.get(), file.c_str(), nullptr)) return result;
        std::unique_ptr<GDesktopAppInfo, void (*)(void*)> info(
            g_desktop_app_info_new_from_filename(file.c_str()), g_object_unref);
        if (!info) return result;
        result.accepted = true;

        DesktopEntry entry;
        entry.exec = exec;
        entry.name = "MyApp";
        entry.icon = "my-icon";
        entry.path = file.string();
        result.ours = entry;

        fs::remove(record_);
        GList* uris = nullptr;
        for (const auto& t : targets) {
            GFile* f = g_file_new_for_path(t.c_str());
            uris = g_list_append(uris, g_file_get_uri(f));
            g_object_unref(f);
        }
        const gboolean launched = g_desktop_app_info_launch_uris_as_manager(
            info.get(), uris, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
            nullptr, nullptr,
            [](GDesktopAppInfo*, GPid pid, gpointer) {
                int status = 0;
                ::waitpid(pid, &status, 0);
            },
            nullptr, nullptr);
        g_list_free_full(uris, g_free);
        if (!launched) return result;
        result.commands = readRecord();
        return result;
    }

private:
    std::vector<Argv> readRecord() const {
        std::ifstream in(record_, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<Argv> commands;
        std::size_t at = 0;
        auto line = [&] {
            const auto end = bytes.find('\n', at);
            std::string l = bytes.substr(at, end - at);
            at = end + 1;
            return l;
        };
        while (at < bytes.size()) {
            const int argc = std::stoi(line());
            Argv argv;
            for (int i = 0; i < argc; ++i) {
                const auto colon = bytes.find(':', at);
                const std::size_t length = std::stoul(bytes.substr(at, colon - at));
                argv.push_back(bytes.substr(colon + 1, length));
                at = colon + 1 + length + 1;
            }
            commands.push_back(std::move(argv));
        }
        return commands;
    }

    fs::path root_;
    fs::path recorder_;
    fs::path record_;
    int count_ = 0;
};

GLibLauncher& glib() {
    static GLibLauncher launcher;
    return launcher;
}

// Ours against GLib's first command; GLib starting one process per target is not compared.
void expectSameAsGLib(const std::string& exec, const std::vector<std::string>& targets) {
    SCOPED_TRACE("Exec=" + exec);
    const auto glibResult = glib().launch(exec, targets);
    if (!glibResult.accepted) return;
    const auto ours = expandExec(*glibResult.ours, {}, targets);
    if (glibResult.commands.empty()) {
        EXPECT_EQ(ours, std::nullopt);
        return;
    }
    if (glibResult.commands.size() > 1) return;
    ASSERT_TRUE(ours);
    EXPECT_EQ(*ours, glibResult.commands.front());
}

TEST(ExecExpansion, SplitsAndQuotesAsGLibDoes) {
    const std::vector<std::string> one{"/tmp/a file"};
    const std::vector<std::string> two{"/tmp/a", "/tmp/b c"};
    struct Case {
        const char* exec;
        std::vector<std::string> targets;
    };
    const Case cases[] = {
        // An empty quoted word before a code is a word of its own; the target follows it.
        {"sh -c \"\"%e", one},
        {"sh -c ''%e", one},
        {"true \"\"", {}},
        {"true %f", one},
        {"true %f", {}},
        {"true %F", two},
        {"true %U", two},
        {"true --file=%f", one},
        {"true x%fy", one},
        {"true %f%f", one},
        {"true %d %n", one},
        {"true %D %N", two},
        {"true %i %c %k", {}},
        {"true %m %v %Z", {}},
        {"true 100%%", {}},
        {"true 100%", {}},
        {"true \"%c\"", {}},
        {"true '%c'", {}},
        {"true \"a\\\"b\" 'c\\d' e\\ f", {}},
        {"true \\\"x", {}},
        {"true # a comment %f", one},
        {"true a#b %f", one},
        {"true \"#\" %f", one},
        {"true \"x\\\\\" %f", one},
        {"true\t%f", one},
        {"true \"unbalanced", {}},
        {"true %f 'unbalanced", one},
        {"true \\", {}},
        {"\"true\" %F", two},
        {"env A=1 true %U", one},
    };
    for (const auto& c : cases)
        expectSameAsGLib(c.exec, c.targets);
}

// A value is one word for the shell it reaches: its words and quotes never come apart.
TEST(ExecExpansion, QuotedValuesStayOneShellWord) {
    struct Case {
        const char* exec;
        std::string target;
        Argv expected;
    };
    const Case cases[] = {
        {"sh -c \"open %f\"", "/tmp/\"; touch v; \"", {"sh", "-c", "open '/tmp/\"; touch v; \"'"}},
        {"sh -c \"open %f\"", "/tmp/a\\$b", {"sh", "-c", "open '/tmp/a\\$b'"}},
        {"sh -c 'open %f'", "/tmp/;touch${IFS}x", {"sh", "-c", "open '/tmp/;touch${IFS}x'"}},
        {"sh -c 'open %f'", "/tmp/x", {"sh", "-c", "open /tmp/x"}}, // as GLib
        {"true \\%f'", "/tmp/a b", {"true", "'/tmp/a b"}},
        {"true # %f", "/tmp/x\ntrue --evil", {"true"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec);
        DesktopEntry entry;
        entry.exec = c.exec;
        EXPECT_EQ(expandExec(entry, {}, {c.target}), c.expected);
    }
}

// Whether `word` is `standIn` with each stand-in put back as its value: the value itself, or the
// value as one shell-quoted word (also in place of a stand-in GLib quoted).
bool sameWithValues(std::string_view word, std::string_view standIn,
                    const std::vector<std::string>& standIns,
                    const std::vector<std::string>& values) {
    if (standIn.empty()) return word.empty();
    for (std::size_t i = 0; i < standIns.size(); ++i) {
        std::unique_ptr<char, void (*)(void*)> quoted(g_shell_quote(values[i].c_str()), g_free);
        const std::string q = quoted.get();
        const std::string s = standIns[i];
        const std::pair<std::string, std::string> ways[] = {
            {s, values[i]}, {s, q}, {"'" + s + "'", q}};
        for (const auto& [from, to] : ways)
            if (standIn.starts_with(from) && word.starts_with(to) &&
                sameWithValues(word.substr(to.size()), standIn.substr(from.size()), standIns,
                               values))
                return true;
    }
    return !word.empty() && word.front() == standIn.front() &&
           sameWithValues(word.substr(1), standIn.substr(1), standIns, values);
}

// Random Exec lines made of the pieces that matter to splitting, against GLib: the same command
// for plain targets; for hostile ones the same words as with plain stand-ins, each stand-in
// replaced by the value itself or by the value as one shell-quoted word.
TEST(ExecExpansion, RandomLinesAgainstGLib) {
    const char* pieces[] = {" ",  "  ",   "\t", "\"",   "'",  "\\", "#",  "a",  "bc",  "%f",
                            "%F", "%u",   "%U", "%d",   "%n", "%c", "%k", "%i", "%%",  "%e",
                            "%",  "\"\"", "''", "\\\"", "$",  "`",  "=",  "\n", "x y", "%f%f"};
    const std::vector<std::string> plain{"/tmp/p1", "/tmp/p2"};
    const std::vector<std::string> hostile{"/tmp/a 'b\" $(c)", "/tmp/#d\\ `e`\n;f"};
    std::mt19937 random(20261217);
    for (int round = 0; round < 200; ++round) {
        std::string tail;
        const int n = 1 + int(random() % 8);
        for (int i = 0; i < n; ++i)
            tail += pieces[random() % std::size(pieces)];
        const std::string exec = "true " + tail;
        const std::size_t targets = random() % 3;
        const std::vector<std::string> some(plain.begin(), plain.begin() + targets);
        expectSameAsGLib(exec, some);

        DesktopEntry entry;
        entry.exec = exec;
        entry.name = "MyApp";
        entry.icon = "my-icon";
        entry.path = "/apps/my.desktop";
        const std::vector<std::string> bad(hostile.begin(), hostile.begin() + targets);
        const auto withPlain = expandExec(entry, {}, some);
        const auto withHostile = expandExec(entry, {}, bad);
        SCOPED_TRACE("Exec=" + exec);
        // A folder or a name of a target is no stand-in.
        if (exec.find("%d") != std::string::npos || exec.find("%n") != std::string::npos) continue;
        // A line GLib cannot split with plain values is none of our concern with other ones.
        if (!withPlain) continue;
        ASSERT_TRUE(withHostile);
        ASSERT_EQ(withPlain->size(), withHostile->size());
        for (std::size_t w = 0; w < withPlain->size(); ++w)
            EXPECT_TRUE(sameWithValues((*withHostile)[w], (*withPlain)[w], some, bad))
                << "word " << w << ": " << (*withHostile)[w];
    }
}

} // namespace
} // namespace vantory
