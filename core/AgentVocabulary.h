#pragma once

// The coding-agent words shared by the scanner, the tactical engine, the wheel and the menu panel:
// which agent family a session belongs to, what state it is in, and the session record itself.

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantory {

enum class CodingAgentKind { claudeCode, codex, cursor, antigravity };

inline constexpr std::array<CodingAgentKind, 4> allCodingAgentKinds{
    CodingAgentKind::claudeCode, CodingAgentKind::codex, CodingAgentKind::cursor,
    CodingAgentKind::antigravity};

// The case name ("claudeCode"); making a kind from it is an exact, case-sensitive match.
std::string_view rawValue(CodingAgentKind kind);
std::optional<CodingAgentKind> codingAgentKindFromRaw(std::string_view raw);
std::string_view displayName(CodingAgentKind kind);
std::string_view accentHex(CodingAgentKind kind);
// Applications a session of this kind may run in, most preferred first; never empty.
std::span<const std::string_view> appBundleIdentifiers(CodingAgentKind kind);

inline constexpr std::string_view ghosttyBundleIdentifier = "com.mitchellh.ghostty";

// The desktop-entry ids that an application of the hosts and fallbacks above goes by on Linux
// desktops, most likely first; the system terminal stands for every common terminal emulator.
std::span<const std::string_view> linuxDesktopIdentifiers(std::string_view bundleID);

// The raw values order the statuses: the built-in comparisons of the enumeration put the sessions
// that wait for input first. There is deliberately no list of all statuses.
enum class CodingAgentStatus : int { needsInput = 0, working = 1, finished = 2, idle = 3 };

constexpr int rawValue(CodingAgentStatus status) {
    return static_cast<int>(status);
}
std::optional<CodingAgentStatus> codingAgentStatusFromRaw(int raw);
std::string_view label(CodingAgentStatus status);

// One coding-agent session found on disk; identified by `id`, equal when every field is.
struct AgentSessionInfo {
    std::string id;
    CodingAgentKind kind = CodingAgentKind::claudeCode;
    std::string projectName;
    std::string detail;
    CodingAgentStatus status = CodingAgentStatus::idle;
    std::chrono::system_clock::time_point updatedAt;
    // Where the session works: an absolute folder, or Claude Code's key for it (see
    // claudeProjectKey); empty when unknown.
    std::string folder{};

    friend bool operator==(const AgentSessionInfo&, const AgentSessionInfo&) = default;
};

std::size_t hashValue(const AgentSessionInfo& session);

} // namespace vantory

template <> struct std::hash<vantory::AgentSessionInfo> {
    std::size_t operator()(const vantory::AgentSessionInfo& s) const noexcept {
        return vantory::hashValue(s);
    }
};
