/*
 * Gives each role, and the terminal, an entry in the index by copying or building one under the
 * role's identifier. The handler lookup is passed in, with GIO's answer as one possible source. A
 * role is skipped when the index already knows its identifier, or when no handler or readable
 * entry is found.
 */
#include "linux/DefaultApplications.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <filesystem>
#include <memory>

namespace vantory {

namespace {

struct GObjectDeleter {
    void operator()(void* p) const {
        if (p) g_object_unref(p);
    }
};
struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};

} // namespace

std::optional<std::string> gioDefaultHandler(std::string_view contentType) {
    const std::string type(contentType);
    constexpr std::string_view schemePrefix = "x-scheme-handler/";
    std::unique_ptr<GAppInfo, GObjectDeleter> info(
        type.starts_with(schemePrefix)
            ? g_app_info_get_default_for_uri_scheme(type.substr(schemePrefix.size()).c_str())
            : g_app_info_get_default_for_type(type.c_str(), FALSE));
    if (!info || !G_IS_DESKTOP_APP_INFO(info.get())) return std::nullopt;
    // The name belongs to the app info, so it is copied before info releases that object.
    const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info.get()));
    if (!file) return std::nullopt;
    return std::string(file);
}

void addDefaultApplications(DesktopEntryIndex& index, const DefaultHandlerLookup& lookup,
                            const std::optional<TerminalEmulator>& terminal) {
    for (const auto& role : applicationRoles) {
        if (index.byBundleID(role.bundleID)) continue; // installed under that identifier
        const auto file = lookup(role.contentType);
        if (!file) continue;
        // This is a copy, so the application's own entry keeps its identifier and path. A handler
        // outside the index is read from its file, with the file's stem as id.
        auto entry = index.byPath(*file);
        if (!entry) entry = readDesktopEntry(*file, std::filesystem::path(*file).stem().string());
        if (!entry) continue;
        entry->bundleID = std::string(role.bundleID);
        // Its own path, so that opening it launches under the role's identifier.
        entry->path += "#" + entry->bundleID;
        index.add(std::move(*entry));
    }
    if (!terminal || terminal->argv.empty() || index.byBundleID(systemTerminalBundleID)) return;
    DesktopEntry entry;
    entry.id = std::filesystem::path(terminal->argv.front()).filename().string();
    entry.bundleID = std::string(systemTerminalBundleID);
    entry.name = "Terminal";
    entry.path = "terminal:" + terminal->argv.front();
    for (const auto& word : terminal->argv) {
        std::unique_ptr<char, GFreeDeleter> quoted(g_shell_quote(word.c_str()));
        // Percent signs would read as field codes.
        std::string escaped;
        // expandExec turns each doubled percent sign back into one before splitting the line, so
        // '50% off' is stored as '50%% off' and arrives as the original word.
        for (char c : std::string(quoted.get()))
            escaped += c == '%' ? std::string("%%") : std::string(1, c);
        entry.exec += (entry.exec.empty() ? "" : " ") + escaped;
    }
    // The bare file name, such as kitty for /usr/bin/kitty, is what match() compares with a
    // window's executable.
    entry.program = entry.id;
    // Listed with the installed applications: the one terminal every desktop has.
    index.add(std::move(entry));
}

} // namespace vantory
