/*
 * Builds a home folder full of coding-agent logs on disk and, in the same pass, the list of
 * sessions a scan of it has to return. buildHeavyAgentHome drives the work: one SplitMix supplies
 * names, sizes, ages and record choices, transcriptTail writes records to suit a TailPlan, and
 * expectedStatus turns the same plan and age into the status to expect. Among the recent sessions
 * it plants files that must not be reported, such as hidden, nested and compressed ones. All draws
 * share one generator state, so adding or moving a draw changes what is generated after it. Dates
 * are set after content is written, because writing would move them again.
 */
#pragma once

// Test and benchmark support for the coding-agent scanner: a temporary home folder, helpers that
// place files with exact modification dates relative to a chosen "now", and a seeded generator of
// a heavy user's home that also works out which sessions a scan must find.

#include "core/AgentLogScanner.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantory::agenthome {

namespace fs = std::filesystem;
using Date = AgentLogScanner::Date;

// A fresh folder under /tmp, removed with everything in it when this goes away.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable string, and
        // afterwards it holds the real folder name. If it fails, the constructor throws and the
        // destructor never runs, so nothing is removed.
        std::string pattern = (fs::temp_directory_path() / "pivora-agents-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(path_, ec);
    }
    // Two copies would both remove the same folder, the first while the other still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Negative seconds give a date after now: the age -4 in recentAges lands four seconds in the
// future. The cast drops what is finer than one tick of Date.
inline Date secondsBefore(Date now, double seconds) {
    return now - std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

// Sets the item's own modification date (a symbolic link itself, not its target).
inline void setModificationDate(const fs::path& item, Date date) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
    constexpr long long billion = 1'000'000'000;
    long long sec = ns / billion, nsec = ns % billion;
    // Division truncates towards zero, but utimensat wants nanoseconds from 0 to 999999999. For a
    // date before the epoch, -1 ns first gives sec 0 and nsec -1, which becomes sec -1 and nsec
    // 999999999.
    if (nsec < 0) nsec += billion, sec -= 1;
    // The first entry is the access time and the second the modification time; both get the same
    // date.
    struct timespec times[2] = {{static_cast<time_t>(sec), static_cast<long>(nsec)},
                                {static_cast<time_t>(sec), static_cast<long>(nsec)}};
    if (::utimensat(AT_FDCWD, item.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat failed: " + item.string());
}

// Creates missing parent folders and replaces an existing file. Adding a file also updates the
// modification date of its folder, so a folder's date has to be set after the files in it are
// written.
inline void writeFile(const fs::path& file, std::string_view content) {
    fs::create_directories(file.parent_path());
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + file.string());
    auto n = ::write(fd, content.data(), content.size());
    ::close(fd);
    if (n != static_cast<ssize_t>(content.size()))
        throw std::runtime_error("short write " + file.string());
}

// A file of `size` bytes whose last bytes are `tail` and whose start is a hole on disk.
inline void writeSparseFile(const fs::path& file, std::size_t size, std::string_view tail) {
    // Unlike writeFile this makes no parent folders; the caller must have created them.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + file.string());
    // A tail longer than the requested size wins: 5000 bytes with a 12000-byte tail gives a
    // 12000-byte file with no hole.
    size = std::max(size, tail.size());
    // ftruncate sets the length up to the tail and pwrite then extends it. With size 20000 and the
    // tail "zstd", the hole is 19996 bytes and the four letters end the file at 20000. An empty
    // tail writes zero bytes, which equals its size and counts as success.
    bool ok = ::ftruncate(fd, static_cast<off_t>(size - tail.size())) == 0 &&
              ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) ==
                  static_cast<ssize_t>(tail.size());
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + file.string());
}

// Deterministic on every platform, unlike the standard distributions.
class SplitMix {
public:
    explicit SplitMix(std::uint64_t seed) : state_(seed) {}
    // SplitMix64: the state moves by a fixed odd step, and the shifts and multiplications mix a
    // copy of it. Unsigned overflow wraps, which the algorithm relies on.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. For n = 0 it returns 0 without drawing, so the state stays where it was.
    std::uint64_t below(std::uint64_t n) { return n ? next() % n : 0; }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The
    // result runs from 0 up to but not including 1.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // Takes one full draw per digit, so the length asked for decides how far the generator moves.
    std::string hex(std::size_t digits) {
        static constexpr char d[] = "0123456789abcdef";
        std::string s;
        while (s.size() < digits)
            s += d[below(16)];
        return s;
    }
    // Lays out the usual 8-4-4-4-12 digits with the version digit fixed at 4 and the variant digit
    // at a.
    std::string uuid() {
        return hex(8) + "-" + hex(4) + "-4" + hex(3) + "-a" + hex(3) + "-" + hex(12);
    }

private:
    std::uint64_t state_;
};

// What a transcript tail holds, as far as classification goes.
enum class TailPlan {
    plain,           // no marker at all
    endTurn,         // "stop_reason":"end_turn"
    askUser,         // ask_user
    permission,      // permission
    toolUse,         // tool_use
    toolUseUpper,    // TOOL_USE
    toolUseId,       // only inside "tool_use_id"
    beforeTheWindow, // end_turn, but more than 4096 bytes before the end
};
// The generator casts index % tailPlanCount to a TailPlan, so this must match the number of
// enumerators. Too small a value would leave the last plans unused; too large a value would make
// casts that name no plan.
inline constexpr int tailPlanCount = 8;

// Both bounds are inclusive: 20 still counts as fresh and 180 as not yet idle, while a future date
// (negative age) is fresh. A tool use means working at first and needsInput after 20 seconds;
// permission goes the other way, needsInput up to 20 and finished after. plain and beforeTheWindow
// are treated alike, since a marker outside the window must have no effect.
inline CodingAgentStatus expectedStatus(TailPlan plan, double age) {
    if (age > 180) return CodingAgentStatus::idle;
    bool common = plan == TailPlan::endTurn || plan == TailPlan::askUser;
    bool toolUse =
        plan == TailPlan::toolUse || plan == TailPlan::toolUseUpper || plan == TailPlan::toolUseId;
    if (age <= 20)
        return common || plan == TailPlan::permission ? CodingAgentStatus::needsInput
                                                      : CodingAgentStatus::working;
    return common || toolUse ? CodingAgentStatus::needsInput : CodingAgentStatus::finished;
}

// Records in the shape the tools write, free of every marker unless one is asked for.
inline std::string claudeFiller(SplitMix& rng) {
    // These texts, like the rest of the filler, must stay free of the strings listed at TailPlan.
    // A sentence with "permission" in it would give a plain transcript a marker and make
    // expectedStatus wrong.
    static constexpr std::array<std::string_view, 4> texts = {
        "Refactor the parser into two passes", "Run the unit tests again",
        "Rename the config loader", "Explain the failing build"};
    if (rng.below(2))
        return R"({"type":"user","message":{"role":"user","content":")" +
               std::string(texts[rng.below(texts.size())]) + R"("},"uuid":")" + rng.uuid() +
               R"(","timestamp":"2026-03-01T10:00:00.000Z"})"
               "\n";
    return R"({"type":"assistant","message":{"model":"claude-sonnet","role":"assistant",)"
           R"("content":[{"type":"text","text":"Done, the build is green."}],"stop_reason":null,)"
           R"("usage":{"input_tokens":812,"output_tokens":95}},"uuid":")" +
           rng.uuid() + "\"}\n";
}

// Codex records name a tool call function_call, so even the shell call here carries no tool_use
// marker.
inline std::string codexFiller(SplitMix& rng) {
    if (rng.below(2))
        return R"({"timestamp":"2026-03-01T10:00:00.000Z","type":"response_item","payload":)"
               R"({"type":"function_call","name":"shell","arguments":"{\"command\":[\"ls\"]}",)"
               R"("call_id":"call_)" +
               rng.hex(12) + "\"}}\n";
    return R"({"timestamp":"2026-03-01T10:00:01.000Z","type":"event_msg","payload":)"
           R"({"type":"agent_message","message":"Listed the folder."}})"
           "\n";
}

// Returns one complete line, or nothing for plain. endTurn and beforeTheWindow share a record, as
// only its position in the tail differs.
inline std::string markerRecord(TailPlan plan, bool codex) {
    switch (plan) {
    case TailPlan::plain:
        return {};
    case TailPlan::endTurn:
    case TailPlan::beforeTheWindow:
        return R"({"type":"assistant","message":{"content":[],"stop_reason":"end_turn"}})"
               "\n";
    case TailPlan::askUser:
        return codex
                   ? R"({"type":"response_item","payload":{"type":"function_call","name":"ask_user"}})"
                     "\n"
                   : R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"ask_user"}]}})"
                     "\n";
    case TailPlan::permission:
        return R"({"type":"system","subtype":"permission_request","tool":"Bash"})"
               "\n";
    case TailPlan::toolUse:
        return R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Bash"}]}})"
               "\n";
    case TailPlan::toolUseUpper:
        return R"({"type":"assistant","note":"TOOL_USE"})"
               "\n";
    case TailPlan::toolUseId:
        // The only marker here is the key tool_use_id, which contains tool_use; expectedStatus
        // counts it as a tool use.
        return R"({"type":"user","message":{"content":[{"tool_use_id":"toolu_01"}]}})"
               "\n";
    }
    return {};
}

// A tail of 4–16 KB; the marker sits in the last 4096 bytes unless the plan puts it before.
inline std::string transcriptTail(SplitMix& rng, TailPlan plan, bool codex) {
    auto filler = [&] { return codex ? codexFiller(rng) : claudeFiller(rng); };
    // Between 4096 and 16383 bytes. It is a goal, not a limit, because whole records are appended.
    std::size_t target = 4096 + rng.below(12 * 1024);
    std::string text;
    std::string marker = markerRecord(plan, codex);
    if (plan == TailPlan::beforeTheWindow) {
        text = marker;
        // The marker is the first record, about 70 bytes long. With at least 4608 bytes in all,
        // over 4500 follow it, which keeps it out of the last 4096 even for the smallest target.
        while (text.size() < std::max<std::size_t>(target, 4096 + 512))
            text += filler();
        return text;
    }
    // Stops about 300 bytes short of the target so that the marker and the records after it still
    // roughly fit.
    while (text.size() + marker.size() + 300 < target)
        text += filler();
    text += marker;
    // Up to two filler records follow, so the marker is not always the last line. Each is a few
    // hundred bytes at most, which leaves the marker well inside the last 4096.
    for (std::uint64_t i = 0, n = rng.below(3); i < n; ++i)
        text += filler();
    return text;
}

// The Codex part needs at least one day folder, and two once there are two or more recent
// rollouts, because those alternate between the last two days.
struct HeavyAgentHomeSpec {
    int claudeProjects = 300;
    // A target rather than an exact sum: shares are rounded, each project gets at least one entry,
    // and recent transcripts and hidden files come on top.
    int claudeEntries = 9000; // direct entries of all project folders together
    int codexRollouts = 5000;
    int codexDayFolders = 600;
    int antigravityEntries = 800;
    int recentClaudeProjects = 25;
    int recentCodexRollouts = 10;
    int recentAntigravityEntries = 5;
    std::uint64_t seed = 0x5EED;

    static HeavyAgentHomeSpec heavy() { return {}; }
    // The values are positional, so they must follow the order of the fields above: 30 projects,
    // 900 entries, 500 rollouts, 60 days, 80 Antigravity entries, then the three recent counts.
    static HeavyAgentHomeSpec tenthSize() { return {30, 900, 500, 60, 80, 5, 4, 3, 0x5EED}; }
};

// The counts rise as the generator writes; folderCount goes up by one per folder request, whatever
// parent folders are created along with it.
struct HeavyAgentHome {
    std::vector<AgentSessionInfo> expected; // what a scan at `now` must return, in order
    std::size_t fileCount = 0;
    std::size_t folderCount = 0;
};

namespace detail {

// Distinct ages, so that the expected order never rests on a tie; the exact window bounds are
// among them.
inline std::vector<double> recentAges(SplitMix& rng, int count) {
    // A small count takes only the front of this list, so the bounds that matter most come first:
    // a count of 4 gives 20, 180, 14400 and -4.
    static constexpr double bounds[] = {20,    180, 14400, -4,    0,   10,   19.5,
                                        20.25, 100, 179,   180.5, 600, 3600, 14399};
    std::vector<double> ages;
    for (double b : bounds)
        if (static_cast<int>(ages.size()) < count) ages.push_back(b);
    while (static_cast<int>(ages.size()) < count) {
        // Rounding to whole milliseconds leaves room for the 0.0001 and 0.0002 second offsets that
        // keep Codex and Antigravity ages apart from these. A repeated value is drawn again.
        double a = std::round(rng.between(0, 14400) * 1000) / 1000;
        if (std::find(ages.begin(), ages.end(), a) == ages.end()) ages.push_back(a);
    }
    // Fisher-Yates shuffle, so that the bounds do not always meet the same plans and projects.
    for (std::size_t i = ages.size(); i > 1; --i)
        std::swap(ages[i - 1], ages[rng.below(i)]);
    return ages;
}

// Older than every window: 5 hours to 400 days.
inline double oldAge(SplitMix& rng) {
    return rng.between(5 * 3600.0, 400 * 86400.0);
}

// Log-normal around 200 KB, clamped to 5 KB–50 MB.
inline std::size_t transcriptSize(SplitMix& rng) {
    // Box-Muller turns two uniform numbers into a normal one. unit() can return 0, whose logarithm
    // is minus infinity, hence the small floor.
    double u1 = std::max(rng.unit(), 1e-12), u2 = rng.unit();
    double normal = std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    // The median is 200 KB, and one standard deviation up multiplies it by e^1.6, about 5, to
    // roughly 1 MB.
    double size = std::exp(std::log(200e3) + 1.6 * normal);
    return static_cast<std::size_t>(std::clamp(size, 5e3, 50e6));
}

inline std::string twoDigits(int v) {
    return (v < 10 ? "0" : "") + std::to_string(v);
}

} // namespace detail

inline HeavyAgentHome buildHeavyAgentHome(const fs::path& home, Date now,
                                          const HeavyAgentHomeSpec& spec) {
    using detail::oldAge;
    SplitMix rng(spec.seed);
    HeavyAgentHome out;
    // Has to be the last step for an item, since later writes to it would replace the date.
    auto dated = [&](const fs::path& p, double age) {
        setModificationDate(p, secondsBefore(now, age));
    };
    auto folder = [&](const fs::path& p) {
        fs::create_directories(p);
        ++out.folderCount;
    };
    // The plan only matters when full is true; otherwise the file is all zeros. The folder must
    // already exist. A size is drawn in both cases, and a tail longer than that size makes the
    // file larger.
    auto transcript = [&](const fs::path& p, double age, TailPlan plan, bool codex, bool full) {
        // Old transcripts are never read, so they are all hole; recent ones end in real records.
        writeSparseFile(p, detail::transcriptSize(rng),
                        full ? transcriptTail(rng, plan, codex) : "");
        dated(p, age);
        ++out.fileCount;
    };
    std::vector<AgentSessionInfo> claude, codex, antigravity;

    // Claude Code: one folder per working directory, sessions skewed towards a few projects.
    static constexpr std::array<std::string_view, 8> words = {
        "orbit", "ledger", "atlas", "quill", "harbor", "pixel", "nimbus", "forge"};
    const fs::path claudeRoot = home / ".claude/projects";
    folder(claudeRoot);
    std::vector<double> weights;
    double weightSum = 0;
    for (int p = 0; p < spec.claudeProjects; ++p) {
        // The weight falls with the project number: 1 for the first, about 0.57 for the second.
        // The total has to be known before entries can be shared out, hence the separate loop.
        weights.push_back(1.0 / std::pow(p + 1.0, 0.8));
        weightSum += weights.back();
    }
    auto recentAges = detail::recentAges(rng, spec.recentClaudeProjects);
    // Every few projects is a recent one; the others only hold old transcripts and traps.
    const int stride = std::max(1, spec.claudeProjects / std::max(1, spec.recentClaudeProjects));
    int recentUsed = 0;
    for (int p = 0; p < spec.claudeProjects; ++p) {
        std::string leaf = std::string(words[rng.below(words.size())]) + std::to_string(p);
        // Some names contain a dot, which must survive whole in the expected title. The leaf holds
        // no hyphen, so it is exactly what follows the last hyphen of the folder name.
        if (p % 7 == 3) leaf += ".v2";
        std::string name = "-home-dev-src-" + std::string(words[p % words.size()]) + "-" + leaf;
        const fs::path dir = claudeRoot / name;
        folder(dir);
        int entries =
            std::max(1, static_cast<int>(std::lround(spec.claudeEntries * weights[p] / weightSum)));
        // With 30 entries there are 20 transcripts, 9 side folders and one memory folder. With a
        // single entry there is just one transcript.
        int sessions = std::max(1, entries * 2 / 3);
        std::vector<std::string> stems;
        for (int s = 0; s < sessions; ++s) {
            stems.push_back(rng.uuid());
            transcript(dir / (stems.back() + ".jsonl"), oldAge(rng), TailPlan::plain, false, false);
        }
        // Side folders of some sessions; their nested transcripts never count, even when new.
        for (int s = 0; s < entries - sessions - 1 && s < sessions; ++s) {
            folder(dir / stems[s] / "subagents");
            folder(dir / stems[s] / "tool-results");
            // The first side folder gets a transcript only 5 seconds old, so a scan that descends
            // into sessions would report it.
            transcript(dir / stems[s] / "subagents" / ("agent-" + rng.hex(8) + ".jsonl"),
                       s == 0 ? 5.0 : oldAge(rng), TailPlan::endTurn, false, false);
            writeFile(dir / stems[s] / "tool-results" / (rng.hex(8) + ".txt"), "ok\n");
            ++out.fileCount;
        }
        if (entries > sessions) {
            folder(dir / "memory");
            writeFile(dir / ".session-aliases", "{}\n");
            ++out.fileCount;
            // A hidden transcript newer than anything else must not count.
            transcript(dir / ".scratch.jsonl", 2.0, TailPlan::askUser, false, false);
        }
        // With 300 projects and 25 recent ones the stride is 12, so projects 0, 12, up to 288 get
        // one. The second test stops the extra hits that an uneven division would give.
        if (p % stride == 0 && recentUsed < spec.recentClaudeProjects) {
            auto plan = static_cast<TailPlan>(recentUsed % tailPlanCount);
            // The plan is taken before this line moves the index on, so plan and age come from the
            // same number.
            double age = recentAges[recentUsed++];
            std::string stem = rng.uuid();
            transcript(dir / (stem + ".jsonl"), age, plan, false, true);
            auto status = expectedStatus(plan, age);
            // Every recent Claude session is expected, with no cap and no age check, so the
            // 14400-second bound counts as inside the window. The order here is by project; the
            // sort at the end settles it.
            claude.push_back({"claude-" + stem, CodingAgentKind::claudeCode, leaf,
                              status == CodingAgentStatus::needsInput ? "Awaiting confirmation"
                              : status == CodingAgentStatus::working  ? "Active turn"
                                                                      : "Recent session",
                              status, secondsBefore(now, age), name});
        }
    }

    // Codex: rollouts in YYYY/MM/DD folders over about two years, the newest day last.
    const fs::path codexRoot = home / ".codex/sessions";
    std::vector<fs::path> days;
    for (int d = spec.codexDayFolders - 1; d >= 0; --d) {
        // Skips one day after every six: d = 5 gives 5, d = 6 gives 7.
        int dayIndex = d + d / 6; // about 600 active days out of 700
        // Counts back from 2029/12/28 in months of 28 days, 336 to a year, so each folder is a
        // valid date. For d = 599 the index is 698, which gives 2027/12/02.
        int year = 2029 - dayIndex / 336, month = 12 - (dayIndex / 28) % 12,
            day = 28 - dayIndex % 28;
        days.push_back(codexRoot / std::to_string(year) / detail::twoDigits(month) /
                       detail::twoDigits(day));
        folder(days.back());
    }
    auto rolloutName = [&](const std::string& uuid) {
        // The date in the name is fixed whatever day folder the file goes into; only the hour and
        // minute vary.
        return "rollout-2029-12-28T" + detail::twoDigits(static_cast<int>(rng.below(24))) + "-" +
               detail::twoDigits(static_cast<int>(rng.below(60))) + "-00-" + uuid;
    };
    for (int r = 0; r < spec.codexRollouts; ++r) {
        const auto& day = days[rng.below(days.size())];
        transcript(day / (rolloutName(rng.uuid()) + ".jsonl"), oldAge(rng), TailPlan::plain, true,
                   false);
        if (r % 20 == 0) { // compressed rollouts are not transcripts, however new
            const fs::path zst = day / (rolloutName(rng.uuid()) + ".jsonl.zst");
            writeSparseFile(zst, 20000, "zstd");
            dated(zst, 1.0);
            ++out.fileCount;
        }
    }
    {
        const auto& today = days.back();
        std::string zst = rolloutName(rng.uuid()) + ".jsonl.zst";
        // One compressed rollout is sure to sit in the newest day folder, where recent sessions
        // are too.
        writeSparseFile(today / zst, 20000, "zstd");
        dated(today / zst, 1.0);
        folder(codexRoot / ".tmp");
        // A transcript 1.5 seconds old in a hidden folder, which the expected list leaves out.
        transcript(codexRoot / ".tmp" / (rolloutName(rng.uuid()) + ".jsonl"), 1.5,
                   TailPlan::endTurn, true, false);
        out.fileCount += 1;
    }
    auto codexAges = detail::recentAges(rng, spec.recentCodexRollouts);
    std::vector<std::pair<double, AgentSessionInfo>> codexRecent;
    for (int r = 0; r < spec.recentCodexRollouts; ++r) {
        // The offset also moves the bounds: 20 becomes 20.0001 and is no longer fresh, and 14400
        // becomes 14400.0001.
        double age = codexAges[r] + 0.0001; // never equal to a Claude or Antigravity age
        auto plan = static_cast<TailPlan>(r % tailPlanCount);
        std::string stem = rolloutName(rng.uuid());
        // Even numbers go to the newest day and odd ones to the day before, so a scan that reads
        // only one day misses sessions.
        transcript(days[days.size() - 1 - r % 2] / (stem + ".jsonl"), age, plan, true, true);
        auto status = expectedStatus(plan, age);
        // The file is still written, but a session past the limit is not expected.
        if (age > AgentLogScanner::maxSessionAge) continue;
        codexRecent.push_back(
            {age,
             {"codex-" + stem, CodingAgentKind::codex, "Codex Session",
              status == CodingAgentStatus::needsInput ? "Needs review" : "CLI session", status,
              secondsBefore(now, age)}});
    }
    // Only the two newest Codex sessions are expected. With the heavy spec these are the ages
    // -3.9999 and 0.0001.
    std::sort(codexRecent.begin(), codexRecent.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < codexRecent.size() && i < 2; ++i)
        codex.push_back(codexRecent[i].second);

    // Antigravity: one folder per conversation with a few artifacts, some loose files.
    const fs::path agyRoot = home / ".gemini/antigravity/brain";
    folder(agyRoot);
    auto agyAges = detail::recentAges(rng, spec.recentAntigravityEntries);
    std::vector<std::pair<double, AgentSessionInfo>> agyRecent;
    for (int e = 0; e < spec.antigravityEntries; ++e) {
        bool recent = e < spec.recentAntigravityEntries;
        double age = recent ? agyAges[e] + 0.0002 : oldAge(rng);
        std::string name = rng.uuid();
        // Every tenth entry is a loose file instead of a folder, and its id then includes the .md
        // ending.
        if (e % 10 == 9) {
            name += ".md";
            writeFile(agyRoot / name, "# notes\n");
            ++out.fileCount;
        } else {
            folder(agyRoot / name);
            for (std::uint64_t f = 0, n = 3 + rng.below(4); f < n; ++f) {
                writeFile(agyRoot / name / ("artifact-" + std::to_string(f) + ".md"), "# step\n");
                ++out.fileCount;
            }
        }
        // Runs after the artifacts are written, as each new file updates the folder's date. The
        // artifacts keep the time of the build, so the expected date is that of the entry itself.
        dated(agyRoot / name, age);
        if (recent && age <= AgentLogScanner::maxSessionAge) {
            // Status comes from age alone, since these entries have no transcript; needsInput
            // therefore never occurs here.
            auto status = age <= 20    ? CodingAgentStatus::working
                          : age <= 180 ? CodingAgentStatus::finished
                                       : CodingAgentStatus::idle;
            agyRecent.push_back({age,
                                 {"agy-" + name, CodingAgentKind::antigravity, "Antigravity",
                                  age <= 20 ? "Running tools" : "Workspace session", status,
                                  secondsBefore(now, age)}});
        }
    }
    // A hidden file newer than most entries, which must not be taken for a session.
    writeFile(agyRoot / ".lock", "");
    dated(agyRoot / ".lock", 0.5);
    std::sort(agyRecent.begin(), agyRecent.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // The same limit of two as for Codex, newest first.
    for (std::size_t i = 0; i < agyRecent.size() && i < 2; ++i)
        antigravity.push_back(agyRecent[i].second);

    // Most urgent first, then newest; the ages are distinct, so there are no ties to keep.
    out.expected = claude;
    out.expected.insert(out.expected.end(), codex.begin(), codex.end());
    out.expected.insert(out.expected.end(), antigravity.begin(), antigravity.end());
    std::sort(out.expected.begin(), out.expected.end(), [](const auto& a, const auto& b) {
        // Relies on CodingAgentStatus listing the most urgent status first; reordering that enum
        // changes the expected order.
        if (a.status != b.status) return a.status < b.status;
        return a.updatedAt > b.updatedAt;
    });
    return out;
}

} // namespace vantory::agenthome
