/*
 * Checks how files left by three coding agents under a home folder become sessions: the status
 * read from age and the end of the text, which entries count, how ties and limits fall, and the
 * final order. Tests build a small home in a temporary folder, date its entries relative to a
 * fixed time, and scan it through wrappers that share one real file tree. Entries are dated after
 * they are written, since writing a file, or adding to a folder, resets its modification time.
 */
#include "core/AgentLogScanner.h"
#include "linux/LinuxFileTree.h"

#include "tests/support/HeavyAgentHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace vantory;
using namespace vantory::agenthome;

// The scanner on the real file tree, called as the tests have always called it.
namespace scanner {
using namespace vantory::AgentLogScanner;
// The wrappers below hide the scanner's functions of the same name, because a qualified lookup
// takes a namespace's own declarations before those from a using-directive. Names not redeclared
// here, such as classifyTranscript, still reach the scanner itself.
inline LinuxFileTree files;
inline auto scan(const fs::path& home, Date now) {
    return AgentLogScanner::scan(files, home, now);
}
inline auto claudeSessions(const fs::path& home, Date now) {
    return AgentLogScanner::claudeSessions(files, home, now);
}
inline auto codexSessions(const fs::path& home, Date now) {
    return AgentLogScanner::codexSessions(files, home, now);
}
inline auto antigravitySessions(const fs::path& home, Date now) {
    return AgentLogScanner::antigravitySessions(files, home, now);
}
inline auto readTail(const fs::path& file, std::size_t maxBytes) {
    return AgentLogScanner::readTail(files, file, maxBytes);
}
inline auto modificationDate(const fs::path& item) {
    return AgentLogScanner::modificationDate(files, item);
}
} // namespace scanner

namespace {

// Far from the real clock, so that every item the fixtures do not date is years old.
const Date kNow = Date(std::chrono::seconds(1'893'456'000)) + std::chrono::nanoseconds(123'456'789);
// A bare fragment rather than a whole JSON line: the marker is looked for as text, so its exact
// spacing matters.
constexpr std::string_view kEndTurn = R"("stop_reason":"end_turn")";

// GoogleTest builds a new fixture for each test, so a test starts with an empty home and sees just
// the entries it makes.
class AgentHome : public ::testing::Test {
protected:
    // Must stay ahead of the paths below: members are initialised in declaration order, and home
    // is taken from this folder.
    TempFolder temp;
    const fs::path home = temp.path();
    const fs::path claudeRoot = home / ".claude/projects";
    const fs::path codexRoot = home / ".codex/sessions";
    const fs::path agyRoot = home / ".gemini/antigravity/brain";

    // A negative age gives a date after kNow, which the cases aged -5 use.
    static Date ago(double seconds) { return secondsBefore(kNow, seconds); }

    // The date is set last, since writing the content would replace it with the real time. The new
    // entry also changes the date of the folder that holds it.
    fs::path file(const fs::path& p, double age, std::string_view content = {}) {
        writeFile(p, content);
        setModificationDate(p, ago(age));
        return p;
    }
    // Also used on a folder that already exists: create_directories then changes nothing and just
    // the date is set again, as needed after files were put inside.
    fs::path folder(const fs::path& p, double age) {
        fs::create_directories(p);
        setModificationDate(p, ago(age));
        return p;
    }
    // The date goes on the link itself and not on its target, so a link may be newer or older than
    // what it points to, or point to nothing.
    fs::path link(const fs::path& p, const fs::path& target, double age) {
        fs::create_directories(p.parent_path());
        fs::create_symlink(target, p);
        setModificationDate(p, ago(age));
        return p;
    }
    // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test.
    fs::path fifo(const fs::path& p, double age) {
        fs::create_directories(p.parent_path());
        if (::mkfifo(p.c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
        setModificationDate(p, ago(age));
        return p;
    }
};

// Keeps the order of the sessions, so comparing the ids checks the sorting as well.
std::vector<std::string> ids(const std::vector<AgentSessionInfo>& sessions) {
    std::vector<std::string> out;
    for (const auto& s : sessions)
        out.push_back(s.id);
    return out;
}

} // namespace

TEST(AgentLogScannerClassify, AgeWindowsAndMarkers) {
    using S = CodingAgentStatus;
    struct Case {
        std::string_view tail;
        double age;
        S expected;
    };
    // Age 10 lies in the first window, up to 20 seconds, and age 100 in the second, up to 180. The
    // same marker tried at both shows where it counts: "tool_use" leaves a session working at 10
    // but makes it need input at 100.
    const Case cases[] = {
        // An empty tail follows the age alone; every bound belongs to the lower window.
        {"", -5, S::working},
        {"", 0, S::working},
        {"", 20, S::working},
        {"", 20.001, S::finished},
        {"", 180, S::finished},
        {"", 180.001, S::idle},
        {"", 1000, S::idle},
        // The end of a turn and a question wait for input in both windows.
        {kEndTurn, 10, S::needsInput},
        {kEndTurn, 100, S::needsInput},
        {R"({"STOP_REASON":"END_TURN"})", 10, S::needsInput},
        {R"("stop_reason": "end_turn")", 10, S::working}, // a space is not the marker
        {"ask_user", 10, S::needsInput},
        {"ASK_USER", 100, S::needsInput},
        {"as\u212A_user", 100, S::needsInput}, // the Kelvin sign lower-cases to "k"
        // "permission" counts only in the first window, "tool_use" only in the second.
        {"permission", 10, S::needsInput},
        {"permission", 100, S::finished},
        {"tool_use", 10, S::working},
        {"tool_use", 100, S::needsInput},
        {"TOOL_USE", 100, S::needsInput},
        {R"("tool_use_id":"toolu_1")", 100, S::needsInput},
        {"perm\u0130ssion", 10, S::working}, // İ lower-cases to "i" plus a combining dot
        {"tool use", 100, S::finished},
        // Past the second window nothing counts.
        {kEndTurn, 180.5, S::idle},
        {"ask_user permission tool_use", 1000, S::idle},
        {"ask_user", -3600, S::needsInput}, // a future date is in the first window
    };
    for (const auto& c : cases)
        EXPECT_EQ(scanner::classifyTranscript(c.tail, c.age), c.expected)
            << "tail '" << c.tail << "' age " << c.age;
}

TEST(AgentLogScannerProjectName, LastPieceBetweenHyphens) {
    // Empty pieces are passed over, so "a--b--" gives "b". A name made of hyphens alone has no
    // piece and comes back whole.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"-home-alice-code-my-app", "app"},
        {"plain", "plain"},
        {"---", "---"},
        {"", ""},
        {"a-", "a"},
        {"a--b--", "b"},
        {"-Users-bob-api.v2", "api.v2"},
    };
    for (const auto& [folder, name] : cases)
        EXPECT_EQ(scanner::projectName(folder), name) << folder;
}

TEST_F(AgentHome, HomeWithoutUsableSourceFoldersGivesNothing) {
    // Nothing has been made under the home yet, so the source folders are missing altogether.
    EXPECT_TRUE(scanner::scan(home, kNow).empty());
    // Each source folder present as a file, or as a link to nowhere.
    file(claudeRoot, 5, "x");
    link(codexRoot, home / "missing", 5);
    file(agyRoot, 5);
    EXPECT_TRUE(scanner::scan(home, kNow).empty());
    EXPECT_TRUE(scanner::scan(home / "no-such-home", kNow).empty());
}

TEST_F(AgentHome, ClaudeKeepsProjectsByTheAgeOfTheirNewestTranscript) {
    using S = CodingAgentStatus;
    struct Case {
        std::string project;
        double age;
        std::optional<S> status; // none: left out
        std::string_view detail;
    };
    // The ages sit on each limit and one microsecond past it. 14400 seconds, four hours, is still
    // kept and 14400.000001 is dropped.
    const std::vector<Case> cases = {
        {"p1", 5 * 3600, std::nullopt, ""},
        {"p2", 14400, S::idle, "Recent session"},
        {"p3", 14400.000001, std::nullopt, ""},
        {"p4", 180.000001, S::idle, "Recent session"},
        {"p5", 180, S::finished, "Recent session"},
        {"p6", 20.000001, S::finished, "Recent session"},
        {"p7", 20, S::working, "Active turn"},
        {"p8", -5, S::working, "Active turn"},
    };
    std::vector<AgentSessionInfo> expected;
    for (const auto& c : cases) {
        // The content holds no marker, so the status follows from the age alone. It names no
        // working folder either, so the project key is expected as the session's folder.
        file(claudeRoot / c.project / ("s-" + c.project + ".jsonl"), c.age, "{}\n");
        if (c.status)
            expected.push_back({"claude-s-" + c.project, CodingAgentKind::claudeCode, c.project,
                                std::string(c.detail), *c.status, ago(c.age), c.project});
    }
    // The expected list is in project order, with p2, the oldest one kept, in front. Sorting by
    // urgency and date is left to the full scan.
    EXPECT_EQ(scanner::claudeSessions(home, kNow), expected);
}

TEST_F(AgentHome, ClaudePicksTheNewestTranscriptOfEachProject) {
    using S = CodingAgentStatus;
    // The build function fills a project folder that already exists. The projects share one root
    // and are scanned together, so a case must not disturb its neighbours.
    struct Case {
        std::string project;
        std::function<void(const fs::path&)> build;
        std::string expectedId; // empty: no session
        S status = S::idle;
    };
    // Outside the Claude root, so the targets kept here can be found through links alone.
    const fs::path elsewhere = home / "elsewhere";
    const std::vector<Case> cases = {
        {"byDate",
         [&](const fs::path& p) {
             file(p / "a.jsonl", 100);
             file(p / "b.jsonl", 50);
             file(p / "c.jsonl", 200);
         },
         "claude-b", S::finished},
        {"tieGoesToTheFirstByName",
         [&](const fs::path& p) {
             // Written in reverse name order, so the result cannot come from the order of
             // creation.
             file(p / "b.jsonl", 50);
             file(p / "a.jsonl", 50);
         },
         "claude-a", S::finished},
        {"extensionIsExact",
         [&](const fs::path& p) {
             // These are newer than keep.jsonl, so accepting one of them would change the expected
             // id.
             for (auto name : {"A.JSONL", "x.jsonl.bak", "notes.json", "jsonl", "y.jsonl.zst"})
                 file(p / name, 5);
             file(p / "keep.jsonl", 100);
         },
         "claude-keep", S::finished},
        {"foldersAndNestedTranscriptsDoNotCount",
         [&](const fs::path& p) {
             // A folder with the right extension and a newer date than t.jsonl: it would win if
             // the kind of entry were not checked.
             folder(p / "s.jsonl", 5);
             file(p / "3f2a/subagents/agent-1.jsonl", 5, std::string(kEndTurn));
             // Dated again because creating the nested transcript has just changed this folder's
             // own date or that of a folder below it.
             folder(p / "3f2a", 5);
             folder(p / "memory", 5);
             file(p / "t.jsonl", 100);
         },
         "claude-t", S::finished},
        {"hiddenTranscriptsDoNotCount",
         [&](const fs::path& p) {
             // Taken by mistake, this one would show up in both results, as another id and as
             // needsInput instead of finished.
             file(p / ".h.jsonl", 5, "ask_user");
             file(p / ".session-aliases", 5);
             file(p / "t.jsonl", 100);
         },
         "claude-t", S::finished},
        {"noTranscript",
         [&](const fs::path& p) {
             file(p / "notes.txt", 5);
             folder(p / "only/nested", 5);
             file(p / "only/nested/x.jsonl", 5);
         },
         ""},
        {"onlyOldTranscripts", [&](const fs::path& p) { file(p / "t.jsonl", 5 * 3600); }, ""},
        // A link to nowhere carries its own date; its tail cannot be read, so its age decides.
        {"danglingLink",
         [&](const fs::path& p) {
             // The link wins with age 5 and an empty tail, hence working. Had t.jsonl been chosen,
             // "tool_use" at age 100 would give needsInput.
             link(p / "dead.jsonl", home / "gone.jsonl", 5);
             file(p / "t.jsonl", 100, "tool_use");
         },
         "claude-dead", S::working},
        // A FIFO must neither block the scan nor be read.
        {"fifo",
         [&](const fs::path& p) {
             // The pipe is the newer entry and its empty tail at age 100 gives finished. The
             // transcript beside it, at age 200, would be idle.
             fifo(p / "pipe.jsonl", 100);
             file(p / "t.jsonl", 200, std::string(kEndTurn));
         },
         "claude-pipe", S::finished},
        // A linked transcript is dated by the link and read through it.
        {"linkedTranscript",
         [&](const fs::path& p) {
             // The two dates tell the rules apart: by the target's five hours the project would be
             // dropped, by the link's 100 seconds it stays, and "ask_user" can come just from the
             // target's text.
             file(elsewhere / "target.jsonl", 5 * 3600, "ask_user");
             link(p / "l.jsonl", elsewhere / "target.jsonl", 100);
         },
         "claude-l", S::needsInput},
    };
    for (const auto& c : cases) {
        fs::create_directories(claudeRoot / c.project);
        c.build(claudeRoot / c.project);
    }
    // Around the projects: a loose file, a hidden project, a linked and a broken project link.
    file(claudeRoot / "loose.jsonl", 5);
    file(claudeRoot / ".hidden/t.jsonl", 5);
    file(elsewhere / "proj/linked.jsonl", 30);
    // The link to the project is past the four-hour limit, yet the transcript inside is 30 seconds
    // old. The session is expected, so a project is judged by its transcript and not by its own
    // date.
    link(claudeRoot / "linkedProject", elsewhere / "proj", 5 * 3600);
    link(claudeRoot / "brokenProject", home / "nowhere", 5);

    // The case names contain no hyphen, so the project name equals the folder name and can serve
    // as the key.
    std::map<std::string, AgentSessionInfo> byProject;
    for (const auto& s : scanner::claudeSessions(home, kNow))
        byProject[s.projectName] = s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.project);
        auto it = byProject.find(c.project);
        if (c.expectedId.empty()) {
            EXPECT_EQ(it, byProject.end());
            continue;
        }
        ASSERT_NE(it, byProject.end());
        EXPECT_EQ(it->second.id, c.expectedId);
        EXPECT_EQ(it->second.status, c.status);
        // Sessions accounted for are taken out, so whatever is left at the end comes from the
        // entries placed around the cases.
        byProject.erase(it);
    }
    // The linked project alone remains: the loose file, the hidden project and the broken link
    // gave no session.
    ASSERT_EQ(byProject.size(), 1u);
    EXPECT_EQ(byProject.begin()->second.id, "claude-linked");
    EXPECT_EQ(byProject.begin()->second.status, S::finished);
}

TEST_F(AgentHome, ClaudeDetailFollowsTheStatusAndNamesComeOutAsValidText) {
    file(claudeRoot / "-home-alice-code-my-app/w.jsonl", 10, "ASK_USER");
    // 0xFF and 0xFE cannot occur in UTF-8, though Linux accepts them in file names. Each must come
    // out as one replacement character, in the id as in the project name.
    file(claudeRoot / "x-\xFF/\xFE.jsonl", 10);
    auto sessions = scanner::claudeSessions(home, kNow);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0], (AgentSessionInfo{"claude-w", CodingAgentKind::claudeCode, "app",
                                             "Awaiting confirmation", CodingAgentStatus::needsInput,
                                             ago(10), "-home-alice-code-my-app"}));
    EXPECT_EQ(sessions[1].id, "claude-\uFFFD");
    EXPECT_EQ(sessions[1].projectName, "\uFFFD");
    EXPECT_EQ(sessions[1].detail, "Active turn");
}

TEST_F(AgentHome, TailIsTheLast4096BytesDecodedLossily) {
    // Reuses one path, so the file is removed after each reading and the next content starts
    // afresh.
    auto tailOf = [&](std::string_view content, std::size_t maxBytes = 4096) {
        auto p = file(home / "t.jsonl", 0, content);
        auto tail = scanner::readTail(p, maxBytes);
        fs::remove(p);
        return tail;
    };
    // Puts the middle text at a chosen byte offset and fills up with 'y' to the total size. The
    // two fillers differ from the text searched for.
    auto padded = [](std::size_t before, std::string_view middle, std::size_t total) {
        std::string s(before, 'x');
        s += middle;
        s.resize(total, 'y');
        return s;
    };
    // A 10,000-byte file is read from byte 5904.
    EXPECT_EQ(tailOf(padded(5904, "ask_user", 10000)).find("ask_user"), 0u);
    // One byte earlier, the marker starts just before the window, which then opens with "sk_user",
    // so the whole word is not found.
    EXPECT_EQ(tailOf(padded(5903, "ask_user", 10000)).find("ask_user"), std::string::npos);
    EXPECT_EQ(tailOf(padded(0, "abc", 4096)), padded(0, "abc", 4096));
    // With 4097 bytes exactly one, the first, falls outside the window.
    EXPECT_EQ(tailOf(padded(0, "abc", 4097)), padded(0, "abc", 4097).substr(1));
    EXPECT_EQ(tailOf("hello", 3), "llo");
    EXPECT_EQ(tailOf("hello", 0), "");
    EXPECT_EQ(tailOf(""), "");
    // A character cut by the window: each lone continuation byte is replaced.
    EXPECT_EQ(tailOf("ab\xE2\x82\xAC" + std::string(4094, 'x')),
              "\uFFFD\uFFFD" + std::string(4094, 'x'));
    // These 4100 bytes are read from offset 4, where just the last byte of the three-byte
    // character remains. The case above has 4099 bytes, is read from offset 3 and keeps two of
    // them.
    EXPECT_EQ(tailOf("ab\xE2\x82\xAC" + std::string(4095, 'x')), "\uFFFD" + std::string(4095, 'x'));
    // Invalid bytes inside, and a sequence cut at the end, become one replacement each.
    EXPECT_EQ(tailOf("a\xFF\xC0\x80z\xE2\x82"), "a\uFFFD\uFFFD\uFFFDz\uFFFD");
    // The four-byte character is valid and stays. ED A0 80 would encode a surrogate, which UTF-8
    // forbids, so its three bytes are replaced one by one.
    EXPECT_EQ(tailOf("\xF0\x9F\x98\x80 ok \xED\xA0\x80"), "\U0001F600 ok \uFFFD\uFFFD\uFFFD");

    // What cannot be read gives an empty text, without blocking.
    EXPECT_EQ(scanner::readTail(home / "missing.jsonl", 4096), "");
    EXPECT_EQ(scanner::readTail(folder(home / "dir.jsonl", 0), 4096), "");
    // No writer has the pipe open, so a reader that waited for one would stop the test here.
    EXPECT_EQ(scanner::readTail(fifo(home / "pipe.jsonl", 0), 4096), "");
    EXPECT_EQ(scanner::readTail(link(home / "dead.jsonl", home / "gone", 0), 4096), "");
}

TEST_F(AgentHome, ModificationDateIsTheItemsOwnOrTheDistantPast) {
    // Different ages for target and link show whether the link was followed when its date was
    // read.
    auto target = file(home / "target", 30);
    auto l = link(home / "link", target, 300);
    EXPECT_EQ(scanner::modificationDate(target), ago(30));
    EXPECT_EQ(scanner::modificationDate(l), ago(300));
    EXPECT_EQ(scanner::modificationDate(home / "missing"), scanner::distantPast);
}

TEST_F(AgentHome, FarFutureDateIsKeptWithoutOverflow) {
    auto p = file(claudeRoot / "future/t.jsonl", 0, "permission");
    // This many seconds is about 1.36e19 nanoseconds, more than the 9.22e18 a signed 64-bit count
    // can hold. The date is therefore expected to stop at Date::max() rather than wrap round into
    // the past.
    struct timespec year2400[2] = {{13'569'465'600, 0}, {13'569'465'600, 0}};
    struct stat st;
    // The date is read back because a file system may store a nearer one without reporting an
    // error.
    if (::utimensat(AT_FDCWD, p.c_str(), year2400, 0) != 0 || ::stat(p.c_str(), &st) != 0 ||
        st.st_mtim.tv_sec != year2400[0].tv_sec)
        GTEST_SKIP() << "the file system cannot hold a date in 2400";
    auto sessions = scanner::claudeSessions(home, kNow);
    ASSERT_EQ(sessions.size(), 1u);
    // "permission" counts in the first window alone, so this also shows that the age came out as
    // small or negative and did not overflow.
    EXPECT_EQ(sessions[0].status, CodingAgentStatus::needsInput);
    EXPECT_EQ(sessions[0].updatedAt, Date::max());
}

TEST_F(AgentHome, CodexTakesTheTwoNewestTranscriptsAnywhereInTheTree) {
    file(codexRoot / "2029/12/27/rollout-a.jsonl", 30, "tool_use");
    file(codexRoot / "2029/12/28/rollout-b.jsonl", 10, "ask_user");
    // Recent enough to count, but third by date, so it must give way to the two newer ones.
    file(codexRoot / "2029/12/26/rollout-c.jsonl", 60);
    // Spread over nine day folders and past the four-hour limit, these must neither take a place
    // now nor fill the free one once the newer files are gone.
    for (int i = 0; i < 100; ++i)
        file(codexRoot / ("2029/01/0" + std::to_string(i % 9 + 1)) /
                 ("old-" + std::to_string(i) + ".jsonl"),
             5 * 3600 + i);
    auto sessions = scanner::codexSessions(home, kNow);
    // "tool_use" makes the second one need input because its age of 30 is past the first window.
    const std::vector<AgentSessionInfo> expected = {
        {"codex-rollout-b", CodingAgentKind::codex, "Codex Session", "Needs review",
         CodingAgentStatus::needsInput, ago(10)},
        {"codex-rollout-a", CodingAgentKind::codex, "Codex Session", "Needs review",
         CodingAgentStatus::needsInput, ago(30)},
    };
    EXPECT_EQ(sessions, expected);

    // With a single recent one, it alone comes back; an empty tail is only a CLI session.
    fs::remove(codexRoot / "2029/12/28/rollout-b.jsonl");
    fs::remove(codexRoot / "2029/12/27/rollout-a.jsonl");
    sessions = scanner::codexSessions(home, kNow);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].id, "codex-rollout-c");
    EXPECT_EQ(sessions[0].status, CodingAgentStatus::finished);
    EXPECT_EQ(sessions[0].detail, "CLI session");
}

TEST_F(AgentHome, CodexWalkSkipsWhatIsNotATranscriptAndSurvivesOddEntries) {
    file(codexRoot / "2029/12/28/rollout-keep.jsonl", 100);
    // The entries to be skipped are one second old, so any that slipped through would push an
    // expected id out of the two places.
    file(codexRoot / "2029/12/28/rollout-new.jsonl.zst", 1);
    file(codexRoot / "2029/12/28/.rollout-hidden.jsonl", 1);
    file(codexRoot / ".tmp/rollout-in-hidden.jsonl", 1);
    file(home / "outside/rollout-linked.jsonl", 1);
    link(codexRoot / "2029/linked-folder", home / "outside", 5 * 3600); // never followed
    // Points back to its own parent, so a walk that followed links would go round in circles.
    link(codexRoot / "2029/loop", codexRoot / "2029", 5 * 3600);
    link(codexRoot / "2029/broken", home / "nowhere", 5 * 3600);
    // A folder named like a transcript is walked into, not taken.
    file(codexRoot / "2029/box.jsonl/rollout-inner.jsonl", 50);
    // Dated after the file inside was made. At age 2 the folder would come first if it were taken
    // for a transcript.
    folder(codexRoot / "2029/box.jsonl", 2);
    EXPECT_EQ(ids(scanner::codexSessions(home, kNow)),
              (std::vector<std::string>{"codex-rollout-inner", "codex-rollout-keep"}));
}

TEST_F(AgentHome, CodexWalkReachesDeeperThanTheDescriptorLimit) {
    // The walk must not hold one open folder per level.
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Puts the limit back even when a failed ASSERT leaves the test early; otherwise later tests
    // in this process would run with the low one.
    struct Restore {
        rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};
    std::string deep;
    // 300 levels are well over the 128 descriptors allowed below, while the path they add, 600
    // characters, stays within the system's limit.
    for (int i = 0; i < 300; ++i)
        deep += "d/";
    file(codexRoot / deep / "bottom.jsonl", 30);
    struct rlimit low = saved;
    // Lowering the soft limit alone keeps the hard one, so the process may raise it again without
    // privileges. The tree is built before this point.
    low.rlim_cur = 128;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    auto sessions = scanner::codexSessions(home, kNow);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(ids(sessions), std::vector<std::string>{"codex-bottom"});
}

TEST_F(AgentHome, AntigravityTakesTheTwoNewestEntriesByAgeAlone) {
    folder(agyRoot / "conv-a", 10);
    // A file counts here as well as a folder, and its text is ignored: "ask_user" at age 100 would
    // otherwise give needsInput, not finished. The id keeps the extension.
    file(agyRoot / "notes.md", 100, "ask_user");
    folder(agyRoot / "conv-c", 1000);
    // Hidden and the newest entry of all, so it would take the first place if it were not skipped.
    file(agyRoot / ".lock", 1);
    folder(agyRoot / "conv-old", 5 * 3600);
    const std::vector<AgentSessionInfo> expected = {
        {"agy-conv-a", CodingAgentKind::antigravity, "Antigravity", "Running tools",
         CodingAgentStatus::working, ago(10)},
        {"agy-notes.md", CodingAgentKind::antigravity, "Antigravity", "Workspace session",
         CodingAgentStatus::finished, ago(100)},
    };
    EXPECT_EQ(scanner::antigravitySessions(home, kNow), expected);

    fs::remove_all(agyRoot / "conv-a");
    fs::remove(agyRoot / "notes.md");
    // At 5000 seconds it is idle but within the limit, so it fills the second place while
    // conv-old, at 18000, stays out.
    folder(agyRoot / "conv-d", 5000);
    auto sessions = scanner::antigravitySessions(home, kNow);
    ASSERT_EQ(ids(sessions), (std::vector<std::string>{"agy-conv-c", "agy-conv-d"}));
    EXPECT_EQ(sessions[0].status, CodingAgentStatus::idle);
    EXPECT_EQ(sessions[0].detail, "Workspace session");
}

TEST_F(AgentHome, AntigravityAndCodexLimitsIncludeTheirBounds) {
    using S = CodingAgentStatus;
    struct Case {
        double age;
        std::optional<S> status; // none: left out
        std::string_view detail;
    };
    const Case cases[] = {
        {20, S::working, "Running tools"},       {20.000001, S::finished, "Workspace session"},
        {180, S::finished, "Workspace session"}, {180.000001, S::idle, "Workspace session"},
        {14400, S::idle, "Workspace session"},   {14400.000001, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        folder(agyRoot / "conv", c.age);
        auto sessions = scanner::antigravitySessions(home, kNow);
        // Removed before the checks, so that the early continue leaves nothing behind for the next
        // age.
        fs::remove_all(agyRoot / "conv");
        if (!c.status) {
            EXPECT_TRUE(sessions.empty());
            continue;
        }
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_EQ(sessions[0].status, *c.status);
        EXPECT_EQ(sessions[0].detail, c.detail);
    }

    // The same four-hour bound for Codex: exactly 14400 seconds is kept, a microsecond more is
    // not.
    file(codexRoot / "2029/12/28/edge.jsonl", 14400);
    file(codexRoot / "2029/12/28/past.jsonl", 14400.000001);
    EXPECT_EQ(ids(scanner::codexSessions(home, kNow)), std::vector<std::string>{"codex-edge"});
}

TEST_F(AgentHome, ScanPutsTheMostUrgentFirstThenTheNewest) {
    file(claudeRoot / "p-idle/i.jsonl", 1000, "ask_user");
    file(claudeRoot / "p-work/w.jsonl", 5, "tool_use");
    file(codexRoot / "2029/12/28/x.jsonl", 100, "tool_use");
    folder(agyRoot / "fin", 100.5);
    folder(agyRoot / "idle", 900);
    // "tool_use" at age 100 puts codex-x first, but at age 5 it leaves claude-w working.
    // "ask_user" no longer counts at age 1000, so claude-i is idle, behind agy-idle, which is 100
    // seconds newer.
    EXPECT_EQ(ids(scanner::scan(home, kNow)),
              (std::vector<std::string>{"codex-x", "claude-w", "agy-fin", "agy-idle", "claude-i"}));
}

TEST_F(AgentHome, ScanKeepsTheSourceOrderOnEqualStatusAndDate) {
    // Made in the reverse of the expected order, with equal ages and no markers, so the three tie
    // as finished and the order can come just from the sources.
    folder(agyRoot / "conv", 100);
    file(codexRoot / "2029/12/28/x.jsonl", 100);
    file(claudeRoot / "p/c.jsonl", 100);
    EXPECT_EQ(ids(scanner::scan(home, kNow)),
              (std::vector<std::string>{"claude-c", "codex-x", "agy-conv"}));
}

TEST(AgentLogScannerSort, SessionsAreStableByStatusThenNewestFirst) {
    using S = CodingAgentStatus;
    auto at = [](int s) { return Date(std::chrono::seconds(s)); };
    auto session = [&](std::string id, S status, int time) {
        return AgentSessionInfo{
            std::move(id), CodingAgentKind::codex, "", "", status, at(time), ""};
    };
    // The larger time is the newer. The three ties share status and time, and they are spread
    // among the others so that an unstable sort may show.
    std::vector<AgentSessionInfo> sessions = {
        session("idle-old", S::idle, 1),     session("claude-tie", S::finished, 50),
        session("working", S::working, 99),  session("codex-tie", S::finished, 50),
        session("idle-new", S::idle, 9),     session("waiting-old", S::needsInput, 1),
        session("agy-tie", S::finished, 50),
    };
    scanner::sortSessions(sessions);
    // Status outranks date: waiting-old, at time 1, comes before working at time 99.
    EXPECT_EQ(ids(sessions),
              (std::vector<std::string>{"waiting-old", "working", "claude-tie", "codex-tie",
                                        "agy-tie", "idle-new", "idle-old"}));

    std::vector<scanner::DatedFile> files = {
        {"a", at(5)}, {"b", at(9)}, {"c", at(5)}, {"d", at(7)}};
    // "a" and "c" share time 5 and must keep their input order behind 9 and 7.
    scanner::sortFilesNewestFirst(files);
    std::vector<std::string> order;
    for (const auto& f : files)
        order.push_back(f.first.string());
    EXPECT_EQ(order, (std::vector<std::string>{"b", "d", "a", "c"}));
}

TEST_F(AgentHome, SessionsKnowTheFolderTheyWorkIn) {
    // The transcript's last "cwd" wins; a Claude transcript without one keeps its project key.
    file(claudeRoot / "-home-ann-app/a.jsonl", 10,
         R"({"cwd":"/home/ann/old"}
{"cwd":"/home/ann/app","message":"x"})");
    file(claudeRoot / "-home-ann-my-api/b.jsonl", 10, R"({"message":"no folder"})");
    // In the raw string the backslash is part of the file, so the folder is expected with the JSON
    // escape undone.
    file(codexRoot / "2029/12/27/rollout-c.jsonl", 10, R"({"cwd":"/srv/q\"uote"})");
    // Codex has no project key to fall back on, so without a "cwd" the folder stays empty.
    file(codexRoot / "2029/12/27/rollout-d.jsonl", 20, "{}");
    std::map<std::string, std::string> folders;
    for (const auto& s : scanner::scan(home, kNow))
        folders[s.id] = s.folder;
    EXPECT_EQ(folders, (std::map<std::string, std::string>{{"claude-a", "/home/ann/app"},
                                                           {"claude-b", "-home-ann-my-api"},
                                                           {"codex-rollout-c", "/srv/q\"uote"},
                                                           {"codex-rollout-d", ""}}));
}
