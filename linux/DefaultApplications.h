#pragma once

// The applications the workspaces name by the identifiers of another desktop (its web browser,
// file manager, notes, image viewer and terminal) are, here, the user's default applications
// for those roles. Each role gets an entry of its own under the workspaces' identifier, so that a
// launch under it is reported under it too.

#include "linux/DesktopEntries.h"
#include "linux/TerminalEmulator.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantory {

struct ApplicationRole {
    std::string_view bundleID;
    // A MIME type, or "x-scheme-handler/<scheme>".
    std::string_view contentType;
};

inline constexpr ApplicationRole applicationRoles[] = {
    {"com.apple.Safari", "x-scheme-handler/https"},
    {"com.apple.finder", "inode/directory"},
    {"com.apple.Notes", "text/plain"},
    {"com.apple.Preview", "image/png"},
};

// The .desktop file of the default handler of a content type; none when there is none.
using DefaultHandlerLookup = std::function<std::optional<std::string>(std::string_view)>;

// GIO's answer, as the user's desktop configured it.
std::optional<std::string> gioDefaultHandler(std::string_view contentType);

// Adds an entry per role whose default handler the index knows, and one for the terminal.
void addDefaultApplications(DesktopEntryIndex& index, const DefaultHandlerLookup& lookup,
                            const std::optional<TerminalEmulator>& terminal);

} // namespace vantory
