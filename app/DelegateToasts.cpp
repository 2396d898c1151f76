/*
 * Turns the outcome of an apply, a capture, a failed save or a reset into the title, subtitle,
 * symbol and colour of a toast. The apply toast takes the most work: summary picks one wording
 * from the report, and the report's notes are then added behind it. Each toast gets a fresh random
 * id, so two with the same text remain distinct.
 */
#include "app/DelegateToasts.h"

#include <filesystem>
#include <string>

namespace vantory {

namespace {

// U+00B7 with a space on each side.
constexpr const char* separator = " \u00B7 ";
// Takes the place of the group's own accent when an apply had missing applications.
constexpr const char* missingAccentHex = "#FF9F0A";

// The first matching case wins, so the order of the tests is the order of importance: missing
// applications, swapped displays, fresh launches, reused sessions, then the plain count. With 3 of
// 4 windows tiled, one terminal launched and a sticky group, the text is "3/4 tiled", "1 command
// launched" and "Sticky lock on", joined by the separator.
std::string summary(const WorkspaceApplyReport& report, const WorkspaceGroup& group) {
    const std::string placed =
        std::to_string(report.tiledCount) + "/" + std::to_string(report.totalCount);
    const std::string sticky = group.isSticky ? "Sticky lock on" : "Snapped";
    const auto terminals = report.launchedTerminalCount;
    const auto browsers = report.launchedBrowserCount;

    if (!report.missingApps.empty()) {
        std::string names;
        for (const auto& name : report.missingApps) {
            if (!names.empty()) names += ", ";
            names += name;
        }
        // This wording leaves out the sticky state and any launches, so the missing names stand
        // right after the count.
        return placed + " tiled" + separator + "Unavailable: " + names;
    }
    if (report.didSwapDisplays && report.swappedGroupName)
        return "Swapped with " + *report.swappedGroupName + separator + sticky;
    if (report.didSwapDisplays)
        return placed + " tiled" + separator + "Swapped displays" + separator + sticky;
    // Must be tested before the single kinds below, which would otherwise report only the
    // terminals. Both counts are at least 1, so the sum is at least 2 and the plural is right.
    if (terminals >= 1 && browsers >= 1)
        return placed + " tiled" + separator + std::to_string(terminals + browsers) +
               " sessions launched" + separator + sticky;
    if (terminals >= 1)
        return placed + " tiled" + separator + std::to_string(terminals) +
               (terminals == 1 ? " command" : " commands") + " launched" + separator + sticky;
    if (browsers >= 1)
        return placed + " tiled" + separator + std::to_string(browsers) +
               (browsers == 1 ? " profile" : " profiles") + " opened" + separator + sticky;
    // Reached only when nothing was launched afresh; a mix of new and reused sessions reports the
    // new ones.
    if (report.reusedTerminalCount + report.reusedBrowserCount >= 1)
        return placed + " tiled" + separator + "Live sessions restored" + separator + sticky;
    return placed + " apps tiled" + separator + sticky;
}

} // namespace

ActionToastPayload applyReportToast(const WorkspaceApplyReport& report,
                                    const WorkspaceGroup& group) {
    std::string subtitle = summary(report, group);
    for (const auto& note : report.notes)
        subtitle += separator + note;
    return ActionToastPayload{
        .id = Uuid::random(),
        .title = report.groupName,
        .subtitle = std::move(subtitle),
        .symbolName = group.symbolName,
        .accentHex = report.missingApps.empty() ? group.accentHex : missingAccentHex,
    };
}

ActionToastPayload captureToast(const WorkspaceGroup& group) {
    return ActionToastPayload{
        .id = Uuid::random(),
        .title = "Saved " + group.name,
        .subtitle = std::to_string(group.slots.size()) + " open windows locked into wheel",
        .symbolName = "plus.viewfinder",
        .accentHex = "#38BDF8",
    };
}

ActionToastPayload saveFailedToast(const WorkspaceSaveState& state) {
    // Only the file's name is shown, not its whole path.
    const auto name = std::filesystem::path(state.file).filename().string();
    return ActionToastPayload{
        .id = Uuid::random(),
        .title = "Changes not saved",
        .subtitle = name +
                    (state.kind == WorkspaceSaveState::Kind::unreadable ? " cannot be read: "
                                                                        : " cannot be written: ") +
                    state.reason,
        .symbolName = "exclamationmark.triangle.fill",
        .accentHex = "#FF453A",
    };
}

ActionToastPayload layoutResetToast() {
    return ActionToastPayload{
        .id = Uuid::random(),
        .title = "Layout Reset",
        .subtitle = "Sticky lock cleared \u00B7 Focus Dim off",
        .symbolName = "arrow.uturn.backward.circle.fill",
        .accentHex = "#94A3B8",
    };
}

} // namespace vantory
