#pragma once

// Finds the recent sessions of the coding-agent tools (Claude Code, Codex, Antigravity) from the
// files they keep under a home folder, gives each a status from its age and transcript tail, and
// returns them most urgent first. Stateless and read-only: it sees only the file tree and the
// "now" it is handed, so any thread may call it, also several at once. Nothing here throws for a
// file-system problem; a problem only removes sessions. The rules are here; the file system is
// reached through the FileTree interface (linux/LinuxFileTree on Linux).

#include "core/AgentVocabulary.h"
#include "core/FileTree.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantory::AgentLogScanner {

using Date = FileTree::Date;

// Seconds; every limit includes its bound.
inline constexpr double maxSessionAge = 14400;
inline constexpr double activeWindow = 20;
inline constexpr double recentWindow = 180;
inline constexpr std::size_t transcriptTailBytes = 4096;

// The date of an item whose modification date cannot be read: older than any limit.
inline constexpr Date distantPast = FileTree::unknownDate;

// Every session of the three sources, sorted by sortSessions.
std::vector<AgentSessionInfo> scan(FileTree& files, const std::filesystem::path& home, Date now);
// One session per project folder whose newest transcript is recent, in folder-name order.
std::vector<AgentSessionInfo> claudeSessions(FileTree& files, const std::filesystem::path& home,
                                             Date now);
// At most two, newest first.
std::vector<AgentSessionInfo> codexSessions(FileTree& files, const std::filesystem::path& home,
                                            Date now);
// At most two, newest first; classified by age alone.
std::vector<AgentSessionInfo> antigravitySessions(FileTree& files,
                                                  const std::filesystem::path& home, Date now);

// `age` in seconds, negative for a date after now.
CodingAgentStatus classifyTranscript(std::string_view tail, double age);
// The last non-empty piece between hyphens; the name itself when there is none.
std::string projectName(std::string_view folderName);
// The last maxBytes bytes of a regular file as UTF-8, each invalid or cut sequence replaced by
// U+FFFD; empty when the file cannot be read or is not a regular file.
std::string readTail(FileTree& files, const std::filesystem::path& file, std::size_t maxBytes);
// The item's own modification date (a symbolic link is not followed), or distantPast.
Date modificationDate(FileTree& files, const std::filesystem::path& item);

using DatedFile = std::pair<std::filesystem::path, Date>;
// Stable: newest first, equal dates keep their order.
void sortFilesNewestFirst(std::vector<DatedFile>& files);
// Stable: by status (needs input first), then newest first.
void sortSessions(std::vector<AgentSessionInfo>& sessions);

} // namespace vantory::AgentLogScanner
