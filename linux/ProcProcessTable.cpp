/*
 * Lists the running processes from the numbered folders under proc_, taking name and parent from
 * stat, arguments from cmdline and the working folder from the cwd link. Processes may end during
 * the walk, so one without a usable stat is skipped, while other missing details are left empty.
 */
#include "linux/ProcProcessTable.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

namespace vantory {

namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::int32_t> number(std::string_view text) {
    std::int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number, so "self" and "12a" are rejected.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::vector<ProcessEntry> ProcProcessTable::processes() {
    std::vector<ProcessEntry> out;
    std::error_code ec;
    // An error while walking ends the loop and keeps the entries found so far.
    for (std::filesystem::directory_iterator it(proc_, ec), end; !ec && it != end;
         it.increment(ec)) {
        const auto pid = number(it->path().filename().native());
        if (!pid) continue;
        // "pid (name) state ppid …": the name may hold spaces and parentheses, so the fields
        // after it count from the last ")". A process gone meanwhile reads as empty.
        const auto stat = readAll(it->path() / "stat");
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        ProcessEntry entry;
        entry.pid = *pid;
        entry.name = stat.substr(open + 1, close - open - 1);
        // close + 2 is the state letter. In "42 (a) b) S 7 1" the last ")" is at 8, the state at
        // 10 and the space at 11, so the parent is 7.
        const auto ppidStart = stat.find(' ', close + 2);
        if (ppidStart == std::string::npos) continue;
        const auto ppidEnd = stat.find(' ', ppidStart + 1);
        entry.parent = number(std::string_view(stat).substr(ppidStart + 1, ppidEnd - ppidStart - 1))
                           .value_or(0);
        const auto cmdline = readAll(it->path() / "cmdline");
        // Arguments end with a null byte: "ls\0-l\0" gives "ls" and "-l". Empty arguments are
        // kept, and an empty file gives none.
        for (std::size_t at = 0; at < cmdline.size();) {
            auto nul = cmdline.find('\0', at);
            if (nul == std::string::npos) nul = cmdline.size();
            entry.arguments.push_back(cmdline.substr(at, nul - at));
            at = nul + 1;
        }
        std::error_code linkError;
        entry.workingFolder = std::filesystem::read_symlink(it->path() / "cwd", linkError).native();
        // The link can't be read for many processes of other users; the entry is kept with an
        // empty folder.
        if (linkError) entry.workingFolder.clear();
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace vantory
