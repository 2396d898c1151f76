#include "app/CachedAgentScan.h"

#include "core/AgentLogScanner.h"

namespace vantory {

namespace {

// The same arithmetic as the scanner's, so that a limit is crossed exactly when it sees it.
std::optional<double> ageSeconds(WallTime now, WallTime date) {
    WallTime::rep diff;
    if (__builtin_sub_overflow(now.time_since_epoch().count(), date.time_since_epoch().count(),
                               &diff))
        return std::nullopt;
    return std::chrono::duration<double>(WallTime::duration(diff)).count();
}

constexpr double ageLimits[] = {AgentLogScanner::activeWindow, AgentLogScanner::recentWindow,
                                AgentLogScanner::maxSessionAge};

} // namespace

bool crossesAgeLimit(const std::vector<AgentSessionInfo>& sessions, WallTime from, WallTime to) {
    for (const auto& s : sessions) {
        auto before = ageSeconds(from, s.updatedAt), after = ageSeconds(to, s.updatedAt);
        if (!before || !after) return true;
        for (double limit : ageLimits)
            if (*before <= limit && *after > limit) return true;
    }
    return false;
}

std::optional<Seconds> untilNextAgeLimit(const std::vector<AgentSessionInfo>& sessions,
                                         WallTime now) {
    // A millisecond past the limit: the clocks' rounding must not leave the age on it.
    constexpr double margin = 0.001;
    std::optional<Seconds> next;
    for (const auto& s : sessions) {
        const auto age = ageSeconds(now, s.updatedAt);
        if (!age) continue;
        for (double limit : ageLimits)
            if (*age <= limit) {
                const Seconds wait(limit - *age + margin);
                if (!next || wait < *next) next = wait;
            }
    }
    return next;
}

std::vector<AgentSessionInfo> CachedAgentScan::scan(const std::filesystem::path& home,
                                                    WallTime now) {
    std::lock_guard lock(mutex_);
    const auto changes = watch_.changesSinceLastCheck(home);
    // Files the scan left out for their age can only come back when the clock goes back.
    const bool reuse = home_ == home && now >= lastNow_;
    const std::array<bool, 3> changed{changes.claude, changes.codex, changes.antigravity};
    using Scan =
        std::vector<AgentSessionInfo> (*)(FileTree&, const std::filesystem::path&, WallTime);
    static constexpr std::array<Scan, 3> scans{&AgentLogScanner::claudeSessions,
                                               &AgentLogScanner::codexSessions,
                                               &AgentLogScanner::antigravitySessions};
    std::vector<AgentSessionInfo> result;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        auto& source = sources_[i];
        if (!reuse || changed[i] || !source.valid ||
            crossesAgeLimit(source.sessions, lastNow_, now)) {
            source.sessions = scans[i](files_, home, now);
            source.valid = true;
            ++sourceScans_;
        }
        result.insert(result.end(), source.sessions.begin(), source.sessions.end());
    }
    home_ = home;
    lastNow_ = now;
    // As AgentLogScanner::scan joins and orders its three sources.
    AgentLogScanner::sortSessions(result);
    return result;
}

std::size_t CachedAgentScan::sourceScans() const {
    std::lock_guard lock(mutex_);
    return sourceScans_;
}

} // namespace vantory
