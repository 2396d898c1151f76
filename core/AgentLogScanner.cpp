/*
 * Turns transcript files and workspace entries into session records, one collector per tool, which
 * scan joins and sorts. Each collector lists through FileTree, drops items older than
 * maxSessionAge, then builds records; the Claude and Codex ones also read a file's tail and let
 * classifyTranscript weigh its text against its age. Listings are sorted by name and the date
 * sorts are stable, so equal dates come out in a fixed order. Names stay raw bytes while they are
 * used to open files, and pass through decodeLossy on their way into a record. A folder that
 * cannot be opened or listed adds no sessions.
 */
#include "core/AgentLogScanner.h"

#include "core/AgentHostSearch.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

namespace vantory::AgentLogScanner {

namespace {

constexpr std::string_view claudeRoot = ".claude/projects";
constexpr std::string_view codexRoot = ".codex/sessions";
constexpr std::string_view antigravityRoot = ".gemini/antigravity/brain";
constexpr std::string_view transcriptExtension = ".jsonl";
constexpr std::size_t codexSessionLimit = 2;
constexpr std::size_t antigravitySessionLimit = 2;

// Seconds from date to now without overflowing on the extremes of the clock.
double ageSeconds(Date now, Date date) {
    // An unknown date counts as infinitely old, so every age limit below rejects it.
    if (date == distantPast) return std::numeric_limits<double>::infinity();
    Date::rep diff;
    // On overflow only the direction is known: a far past date becomes plus infinity and is
    // dropped, a far future one minus infinity, which passes the age limits like any date after
    // now.
    if (__builtin_sub_overflow(now.time_since_epoch().count(), date.time_since_epoch().count(),
                               &diff))
        return date < now ? std::numeric_limits<double>::infinity()
                          : -std::numeric_limits<double>::infinity();
    return std::chrono::duration<double>(Date::duration(diff)).count();
}

using Entry = FileTree::Entry;
using EntryType = FileTree::EntryType;
using Folder = std::unique_ptr<FileTree::Folder>;

// The path extension is exactly "jsonl"; hidden names never get here.
bool isTranscriptName(std::string_view name) {
    // A bare ".jsonl" is refused, so stem has at least one character left to return.
    return name.size() > transcriptExtension.size() && name.ends_with(transcriptExtension);
}

// Needs a name that isTranscriptName accepted, as the extension's length is cut off unchecked. The
// result is a view into name, which must outlive it.
std::string_view stem(std::string_view name) {
    return name.substr(0, name.size() - transcriptExtension.size());
}

// The visible entries sorted by name, so that ties come out the same on every run; none when
// the listing fails part way.
std::optional<std::vector<Entry>> visibleEntries(FileTree::Folder& folder) {
    auto entries = folder.list();
    if (!entries) return std::nullopt;
    std::sort(entries->begin(), entries->end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

std::string rootPath(const std::filesystem::path& home, std::string_view relative) {
    return (home / relative).string();
}

std::string join(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append(1, '/').append(name);
    return path;
}

// Lower-cases what can matter to the ASCII markers: A–Z, and the Kelvin sign, whose lower case
// is an ASCII "k". No other character lower-cases to ASCII on its own.
std::string lowercasedForMarkers(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if (text.substr(i, 3) == "\xE2\x84\xAA") {
            out += 'k';
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Lossy UTF-8 decoding that replaces each maximal ill-formed subpart by one U+FFFD.
std::string decodeLossy(std::string_view bytes) {
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t i = 0;
    while (i < bytes.size()) {
        unsigned char lead = at(i);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        // The narrowed second-byte ranges shut out overlong forms (E0, F0), surrogates (ED) and
        // values above U+10FFFF (F4).
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead == 0xE0)
            length = 3, low = 0xA0;
        else if (lead == 0xED)
            length = 3, high = 0x9F;
        else if (lead >= 0xE1 && lead <= 0xEF)
            length = 3;
        else if (lead == 0xF0)
            length = 4, low = 0x90;
        else if (lead == 0xF4)
            length = 4, high = 0x8F;
        else if (lead >= 0xF1 && lead <= 0xF3)
            length = 4;
        // valid counts the leading bytes that still fit a sequence. For E2 82 41 it reaches 2, as
        // 41 is no continuation byte; one U+FFFD replaces E2 82, and the next round copies 41 as
        // "A".
        std::size_t valid = length ? 1 : 0;
        while (valid && valid < length && i + valid < bytes.size()) {
            unsigned char b = at(i + valid);
            bool ok = valid == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
            if (!ok) break;
            ++valid;
        }
        if (length && valid == length) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out.append(replacement);
            // At least one byte is passed, or an impossible lead byte, with valid at 0, would loop
            // forever.
            i += std::max<std::size_t>(valid, 1);
        }
    }
    return out;
}

// The transcript's own working folder, else the project folder's name, which encodes it.
std::string folderOf(std::string_view tail, std::string_view projectFolderName) {
    // The transcript gives the path as written; the fallback is the key form, which
    // sessionFolderMatches also accepts.
    auto folder = transcriptWorkingFolder(tail);
    return folder.empty() ? decodeLossy(projectFolderName) : folder;
}

AgentSessionInfo claudeSession(std::string_view fileName, std::string_view folderName,
                               std::string_view tail, CodingAgentStatus status, Date date) {
    std::string_view detail = status == CodingAgentStatus::needsInput ? "Awaiting confirmation"
                              : status == CodingAgentStatus::working  ? "Active turn"
                                                                      : "Recent session";
    // Names on Linux are bytes; what leaves the scanner is valid UTF-8.
    return {"claude-" + decodeLossy(stem(fileName)),
            CodingAgentKind::claudeCode,
            decodeLossy(projectName(folderName)),
            std::string(detail),
            status,
            date,
            folderOf(tail, folderName)};
}

// Depth-first, in name order, as an enumerator that skips hidden entries, does not descend into
// symbolic links and carries on past folders it cannot read. A folder is closed before its
// subfolders are opened, so that a deep tree cannot use up the process's file descriptors.
void walkCodex(FileTree& files, Folder dir, std::string& path, Date now,
               std::vector<DatedFile>& kept) {
    // Names are collected first and acted on after the folder is closed, in the same name order; a
    // step without a date is a folder.
    std::vector<std::pair<std::string, std::optional<Date>>> steps; // a folder, or a recent file
    {
        auto entries = visibleEntries(*dir);
        if (!entries) return;
        for (auto& e : *entries) {
            bool descend = e.type == EntryType::folder;
            // A transcript name alone does not make a file: unless the listing already calls the
            // entry a folder, its info is asked, and it becomes a folder step if that says so.
            if (isTranscriptName(e.name) && !descend) {
                const auto info = dir->info(e.name);
                if (info.isFolder)
                    descend = true;
                else if (ageSeconds(now, info.date) <= maxSessionAge)
                    steps.emplace_back(std::move(e.name), info.date);
            } else if (e.type == EntryType::unknown) {
                descend = dir->info(e.name).isFolder;
            }
            // The name is moved at most once: a file step above leaves descend false.
            if (descend) steps.emplace_back(std::move(e.name), std::nullopt);
        }
        dir.reset();
    }
    for (auto& [name, date] : steps) {
        // path is one buffer shared by the whole recursion. Each step appends "/name" and cuts it
        // back to this size afterwards, so siblings and the caller see the folder's own path
        // again; kept stores its own copy.
        auto size = path.size();
        path.append(1, '/').append(name);
        if (date) {
            kept.emplace_back(path, *date);
        } else if (auto sub = files.openFolder(path, false)) {
            walkCodex(files, std::move(sub), path, now, kept);
        }
        path.resize(size);
    }
}

} // namespace

std::vector<AgentSessionInfo> scan(FileTree& files, const std::filesystem::path& home, Date now) {
    // Joined in a fixed order before a stable sort, so sessions equal in status and date come out
    // Claude, Codex, Antigravity.
    auto result = claudeSessions(files, home, now);
    auto codex = codexSessions(files, home, now);
    auto antigravity = antigravitySessions(files, home, now);
    result.insert(result.end(), codex.begin(), codex.end());
    result.insert(result.end(), antigravity.begin(), antigravity.end());
    sortSessions(result);
    return result;
}

std::vector<AgentSessionInfo> claudeSessions(FileTree& files, const std::filesystem::path& home,
                                             Date now) {
    std::vector<AgentSessionInfo> sessions;
    const std::string root = rootPath(home, claudeRoot);
    auto rootDir = files.openFolder(root, true);
    if (!rootDir) return sessions;
    auto projects = visibleEntries(*rootDir);
    if (!projects) return sessions;
    for (const auto& project : *projects) {
        // Only folders (or links that may lead to one) can be listed.
        if (project.type == EntryType::other) continue;
        auto dir = rootDir->open(project.name);
        if (!dir) continue;
        auto entries = visibleEntries(*dir);
        if (!entries) continue;
        const Entry* newest = nullptr;
        Date newestDate = distantPast;
        for (const auto& e : *entries) {
            if (e.type == EntryType::folder || !isTranscriptName(e.name)) continue;
            const auto info = dir->info(e.name);
            if (info.isFolder) continue;
            // The strict comparison keeps the first name among equal dates. The null test lets a
            // file with an unknown date become newest, though its infinite age then drops the
            // project.
            if (!newest || newestDate < info.date) newest = &e, newestDate = info.date;
        }
        if (!newest) continue;
        double age = ageSeconds(now, newestDate);
        // Only the newest file counts, and its age is checked before the tail is read, so a stale
        // project costs no file read.
        if (age > maxSessionAge) continue;
        auto tail =
            readTail(files, join(join(root, project.name), newest->name), transcriptTailBytes);
        sessions.push_back(claudeSession(newest->name, project.name, tail,
                                         classifyTranscript(tail, age), newestDate));
    }
    return sessions;
}

std::vector<AgentSessionInfo> codexSessions(FileTree& files, const std::filesystem::path& home,
                                            Date now) {
    std::vector<AgentSessionInfo> sessions;
    std::string root = rootPath(home, codexRoot);
    // The root itself may be a link; only the folders below it are never followed.
    auto rootDir = files.openFolder(root, true);
    if (!rootDir) return sessions;
    std::vector<DatedFile> kept;
    // The walk takes over rootDir and closes it once listed; root serves as its path buffer and
    // comes back unchanged.
    walkCodex(files, std::move(rootDir), root, now, kept);
    sortFilesNewestFirst(kept);
    if (kept.size() > codexSessionLimit) kept.resize(codexSessionLimit);
    for (const auto& [file, date] : kept) {
        double age = ageSeconds(now, date);
        const auto tail = readTail(files, file, transcriptTailBytes);
        auto status = classifyTranscript(tail, age);
        std::string name = file.filename().string();
        sessions.push_back(
            {"codex-" + decodeLossy(stem(name)), CodingAgentKind::codex, "Codex Session",
             status == CodingAgentStatus::needsInput ? "Needs review" : "CLI session", status, date,
             transcriptWorkingFolder(tail)});
    }
    return sessions;
}

std::vector<AgentSessionInfo> antigravitySessions(FileTree& files,
                                                  const std::filesystem::path& home, Date now) {
    std::vector<AgentSessionInfo> sessions;
    const std::string root = rootPath(home, antigravityRoot);
    auto rootDir = files.openFolder(root, true);
    if (!rootDir) return sessions;
    auto entries = visibleEntries(*rootDir);
    if (!entries) return sessions;
    std::vector<DatedFile> kept;
    for (const auto& e : *entries) {
        // Entries are judged by their date alone: the type is not checked, so a plain file counts
        // as well as a folder. Only the name is kept, as nothing inside is opened.
        Date date = rootDir->info(e.name).date;
        if (ageSeconds(now, date) <= maxSessionAge) kept.emplace_back(e.name, date);
    }
    sortFilesNewestFirst(kept);
    if (kept.size() > antigravitySessionLimit) kept.resize(antigravitySessionLimit);
    for (const auto& [name, date] : kept) {
        double age = ageSeconds(now, date);
        // No text is read, so needsInput never arises here. Ages of 20, 180 and 181 seconds give
        // working, finished and idle.
        auto status = age <= activeWindow   ? CodingAgentStatus::working
                      : age <= recentWindow ? CodingAgentStatus::finished
                                            : CodingAgentStatus::idle;
        sessions.push_back(
            {"agy-" + decodeLossy(name.string()), CodingAgentKind::antigravity, "Antigravity",
             age <= activeWindow ? "Running tools" : "Workspace session", status, date, ""});
    }
    return sessions;
}

CodingAgentStatus classifyTranscript(std::string_view tail, double age) {
    // Past 180 seconds the text no longer matters, so the tail is not lower-cased or searched. A
    // negative age falls through to the 20-second case.
    if (age > recentWindow) return CodingAgentStatus::idle;
    const std::string text = lowercasedForMarkers(tail);
    const auto has = [&](std::string_view marker) {
        return text.find(marker) != std::string::npos;
    };
    // Markers are matched as plain text anywhere in the tail, not as parsed JSON, so an earlier
    // line in it counts as much as the last one.
    const bool endOfTurnOrQuestion = has(R"("stop_reason":"end_turn")") || has("ask_user");
    // The two age ranges differ in one marker: "permission" counts only here, "tool_use" only
    // below. A tail holding just "tool_use" is working at 10 seconds and needsInput at 60.
    if (age <= activeWindow)
        return endOfTurnOrQuestion || has("permission") ? CodingAgentStatus::needsInput
                                                        : CodingAgentStatus::working;
    return endOfTurnOrQuestion || has("tool_use") ? CodingAgentStatus::needsInput
                                                  : CodingAgentStatus::finished;
}

std::string projectName(std::string_view folderName) {
    std::string_view rest = folderName;
    // Trailing hyphens go first, else the last piece would be empty: "-home-ann-app-" gives "app".
    // A name of hyphens only is returned whole.
    while (!rest.empty() && rest.back() == '-')
        rest.remove_suffix(1);
    if (rest.empty()) return std::string(folderName);
    auto hyphen = rest.rfind('-');
    return std::string(hyphen == std::string_view::npos ? rest : rest.substr(hyphen + 1));
}

std::string readTail(FileTree& files, const std::filesystem::path& file, std::size_t maxBytes) {
    // A tail that starts inside a character shows a U+FFFD for each orphaned byte. As one bad byte
    // becomes three, the result can be longer than maxBytes.
    return decodeLossy(files.readTail(file.string(), maxBytes));
}

Date modificationDate(FileTree& files, const std::filesystem::path& item) {
    return files.info(item.string()).date;
}

void sortFilesNewestFirst(std::vector<DatedFile>& files) {
    std::stable_sort(files.begin(), files.end(),
                     [](const DatedFile& a, const DatedFile& b) { return a.second > b.second; });
}

void sortSessions(std::vector<AgentSessionInfo>& sessions) {
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const AgentSessionInfo& a, const AgentSessionInfo& b) {
                         // Enumerators compare by their raw values, so the lower value goes first
                         // whatever the dates.
                         if (a.status != b.status) return a.status < b.status;
                         return a.updatedAt > b.updatedAt;
                     });
}

} // namespace vantory::AgentLogScanner
