/*
 * Picks the window that hosts a session by joining two snapshots, a process table and a window
 * list. agentHostWindow turns the kind into command names, keeps the processes that run one of
 * them in a matching folder, and follows their parents until one owns a window. The session's
 * folder is either an absolute path or a key, and sessionFolderMatches compares both forms.
 * transcriptWorkingFolder gets a folder out of a transcript's raw text. Nothing is kept between
 * calls.
 */
#include "core/AgentHostSearch.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace vantory {

namespace {

constexpr std::string_view claudeCommands[] = {"claude"};
constexpr std::string_view codexCommands[] = {"codex"};

std::string_view baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Programs that run an agent written as a script: the script is their first argument.
constexpr std::string_view interpreters[] = {"node", "nodejs", "bun", "deno",    "sh",
                                             "bash", "dash",   "zsh", "python3", "python"};

bool runsAgent(const ProcessEntry& p, std::span<const std::string_view> commands) {
    auto among = [](std::span<const std::string_view> names, std::string_view name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // Three tests: the short name, the program path, then an interpreter with its script. For
    // "node /usr/bin/claude" the first two see "node" and fail; the third takes "node" as
    // interpreter and "claude" as script. Only the argument right after the interpreter counts.
    if (among(commands, p.name)) return true;
    if (p.arguments.empty()) return false;
    if (among(commands, baseName(p.arguments[0]))) return true;
    return p.arguments.size() > 1 && among(interpreters, baseName(p.arguments[0])) &&
           among(commands, baseName(p.arguments[1]));
}

} // namespace

std::span<const std::string_view> agentCommandNames(CodingAgentKind kind) {
    switch (kind) {
    case CodingAgentKind::claudeCode:
        return claudeCommands;
    case CodingAgentKind::codex:
        return codexCommands;
    case CodingAgentKind::cursor:
    case CodingAgentKind::antigravity:
        break;
    }
    return {};
}

std::string claudeProjectKey(std::string_view folder) {
    std::string key(folder);
    for (auto& c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '-';
    return key;
}

bool sessionFolderMatches(std::string_view sessionFolder, std::string_view workingFolder) {
    if (sessionFolder.empty()) return true;
    if (workingFolder.empty()) return false;
    if (sessionFolder.front() == '/') return sessionFolder == workingFolder;
    // The key loses detail, so distinct folders can match one key: "/a/b_c" and "/a/b-c" both give
    // "-a-b-c".
    return claudeProjectKey(workingFolder) == sessionFolder;
}

std::string transcriptWorkingFolder(std::string_view tail) {
    constexpr std::string_view key = R"("cwd":")";
    for (auto at = tail.rfind(key); at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos : tail.rfind(key, at - 1)) {
        // The value runs to the first quote that no backslash escapes.
        const auto start = at + key.size() - 1;
        std::size_t end = start + 1;
        // An escape is skipped as a pair, so an escaped quote does not end the value. The step of
        // two can pass the end of the tail, hence the >= test below; a value cut off there is
        // dropped and the search goes back to the one before.
        while (end < tail.size() && tail[end] != '"')
            end += tail[end] == '\\' ? 2 : 1;
        if (end >= tail.size()) continue;
        auto value = nlohmann::json::parse(tail.substr(start, end - start + 1), nullptr, false);
        if (value.is_string() && !value.get_ref<const std::string&>().empty())
            return value.get<std::string>();
    }
    return {};
}

std::optional<std::uint32_t> agentHostWindow(const std::vector<ProcessEntry>& processes,
                                             const std::vector<OwnedWindow>& windows,
                                             CodingAgentKind kind, std::string_view sessionFolder) {
    const auto commands = agentCommandNames(kind);
    if (commands.empty()) return std::nullopt;
    std::map<std::int32_t, const ProcessEntry*> byPid;
    for (const auto& p : processes)
        byPid.emplace(p.pid, &p);
    // emplace keeps the first entry for a key, and windows come front to back, so each owner keeps
    // its front-most window.
    std::map<std::int32_t, std::uint32_t> frontWindow;
    for (const auto& w : windows)
        frontWindow.emplace(w.owner, w.number);

    std::vector<const ProcessEntry*> agents;
    for (const auto& p : processes)
        if (runsAgent(p, commands) && sessionFolderMatches(sessionFolder, p.workingFolder))
            agents.push_back(&p);
    std::sort(agents.begin(), agents.end(),
              [](const ProcessEntry* a, const ProcessEntry* b) { return a->pid > b->pid; });
    for (const auto* agent : agents) {
        std::set<std::int32_t> seen; // a table read while processes come and go may loop
        // The walk starts at the agent itself and ends without a window at pid 0, a repeated pid
        // or a parent absent from the table; then the next agent is tried.
        for (auto pid = agent->pid; pid > 0 && seen.insert(pid).second;) {
            if (auto w = frontWindow.find(pid); w != frontWindow.end()) return w->second;
            auto p = byPid.find(pid);
            if (p == byPid.end()) break;
            pid = p->second->parent;
        }
    }
    return std::nullopt;
}

} // namespace vantory
