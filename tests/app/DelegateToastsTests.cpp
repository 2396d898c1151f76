/*
 * Checks the title, subtitle, symbol and accent colour of the toasts for an applied workspace, a
 * captured one and a layout reset. Most of it is a table of reports: report() makes a plain one,
 * with() changes it, and applyReportToast turns it into a toast together with a group. The table
 * also fixes which fact is told when several hold: missing applications win over a swap, and a
 * swap over launched sessions.
 */
#include "app/DelegateToasts.h"

#include <gtest/gtest.h>

namespace vantory {
namespace {

// The slots are left blank, as only their number matters, and only for the capture toast. The
// apply toasts take their counts from the report: rows with 1/1 or 2/2 pass although the group has
// four slots.
WorkspaceGroup group(bool sticky, std::size_t slots = 4) {
    WorkspaceGroup g;
    g.id = Uuid::random();
    g.name = "Deep Work";
    g.symbolName = "brain.head.profile";
    g.accentHex = "#7C3AED";
    g.isSticky = sticky;
    g.slots.resize(slots);
    return g;
}

// sticky goes into the group and not into the report, so each row sets both inputs of the toast.
struct ReportRow {
    const char* name;
    WorkspaceApplyReport report;
    bool sticky;
    const char* subtitle;
    const char* accent;
};

// Everything else keeps its default, so a plain report has no launches, swap, missing applications
// or notes.
WorkspaceApplyReport report(std::int64_t tiled, std::int64_t total) {
    WorkspaceApplyReport r;
    r.groupName = "Deep Work";
    r.tiledCount = tiled;
    r.totalCount = total;
    return r;
}

// Works on its own copy and returns it, so a table row can build its report in one expression. The
// type of change is a parameter because each lambda has its own.
template <typename F> WorkspaceApplyReport with(WorkspaceApplyReport r, F change) {
    change(r);
    return r;
}

TEST(DelegateToasts, ApplyReportSubtitleTakesTheFirstRowThatApplies) {
    // The wording varies with the row: a plain apply says "apps tiled", the launch rows only
    // "tiled", and one command or profile takes the singular.
    const ReportRow rows[] = {
        {"nothing launched, sticky", report(3, 4), true, "3/4 apps tiled \u00B7 Sticky lock on",
         "#7C3AED"},
        {"nothing launched, snapped", report(4, 4), false, "4/4 apps tiled \u00B7 Snapped",
         "#7C3AED"},
        {"one command", with(report(2, 2), [](auto& r) { r.launchedTerminalCount = 1; }), false,
         "2/2 tiled \u00B7 1 command launched \u00B7 Snapped", "#7C3AED"},
        {"two commands", with(report(2, 2), [](auto& r) { r.launchedTerminalCount = 2; }), false,
         "2/2 tiled \u00B7 2 commands launched \u00B7 Snapped", "#7C3AED"},
        {"terminal and browser",
         with(report(2, 2),
              [](auto& r) {
                  // One command and one profile are added up as "2 sessions" instead of being
                  // listed apart.
                  r.launchedTerminalCount = 1;
                  r.launchedBrowserCount = 1;
              }),
         true, "2/2 tiled \u00B7 2 sessions launched \u00B7 Sticky lock on", "#7C3AED"},
        {"one profile", with(report(1, 1), [](auto& r) { r.launchedBrowserCount = 1; }), false,
         "1/1 tiled \u00B7 1 profile opened \u00B7 Snapped", "#7C3AED"},
        {"two profiles", with(report(2, 2), [](auto& r) { r.launchedBrowserCount = 2; }), false,
         "2/2 tiled \u00B7 2 profiles opened \u00B7 Snapped", "#7C3AED"},
        {"only reused", with(report(2, 2), [](auto& r) { r.reusedBrowserCount = 1; }), false,
         "2/2 tiled \u00B7 Live sessions restored \u00B7 Snapped", "#7C3AED"},
        {"swap with partner",
         with(report(2, 2),
              [](auto& r) {
                  // The three launched commands do not appear, and with a partner's name to show
                  // the tiled count goes too. Without one, the count stays.
                  r.didSwapDisplays = true;
                  r.swappedGroupName = "Comms";
                  r.launchedTerminalCount = 3;
              }),
         true, "Swapped with Comms \u00B7 Sticky lock on", "#7C3AED"},
        {"swap without partner", with(report(2, 3), [](auto& r) { r.didSwapDisplays = true; }),
         false, "2/3 tiled \u00B7 Swapped displays \u00B7 Snapped", "#7C3AED"},
        {"missing wins over a swap",
         with(report(2, 4),
              [](auto& r) {
                  // Neither the swap nor the sticky lock is mentioned here, and this is the one
                  // row where the group's own accent gives way to another colour.
                  r.missingApps = {"Slack", "Figma"};
                  r.didSwapDisplays = true;
                  r.swappedGroupName = "Comms";
              }),
         true, "2/4 tiled \u00B7 Unavailable: Slack, Figma", "#FF9F0A"},
        {"notes follow the summary",
         with(report(2, 2),
              [](auto& r) {
                  // A note comes last, after the lock text, and is added to the summary without
                  // replacing any of it.
                  r.launchedTerminalCount = 1;
                  r.notes = {"Foo Term could not be driven: the system terminal was used"};
              }),
         false,
         "2/2 tiled \u00B7 1 command launched \u00B7 Snapped \u00B7 Foo Term could not be driven: "
         "the system terminal was used",
         "#7C3AED"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto g = group(row.sticky);
        const auto toast = applyReportToast(row.report, g);
        EXPECT_EQ(toast.subtitle, row.subtitle);
        EXPECT_EQ(toast.accentHex, row.accent);
        // The report and the group share this name, so this check cannot tell which of them it
        // came from. The next test can.
        EXPECT_EQ(toast.title, "Deep Work");
        EXPECT_EQ(toast.symbolName, g.symbolName);
        EXPECT_FALSE(toast.id.isNil());
    }
}

TEST(DelegateToasts, TitleComesFromTheReportAndEachToastHasItsOwnId) {
    auto r = report(1, 1);
    // Now differs from the group's name, so the title can only have come from the report.
    r.groupName = "Renamed meanwhile";
    const auto g = group(false);
    const auto a = applyReportToast(r, g);
    const auto b = applyReportToast(r, g);
    EXPECT_EQ(a.title, "Renamed meanwhile");
    // The same report and group give two different ids, so a repeated toast can be told from the
    // first.
    EXPECT_NE(a.id, b.id);
}

TEST(DelegateToasts, CaptureAndLayoutReset) {
    auto g = group(false, 1);
    g.name = "Workspace 6";
    const auto capture = captureToast(g);
    // Here the title comes from the group, and the number in the subtitle is that of its slots.
    EXPECT_EQ(capture.title, "Saved Workspace 6");
    EXPECT_EQ(capture.subtitle, "1 open windows locked into wheel");
    EXPECT_EQ(capture.symbolName, "plus.viewfinder");
    EXPECT_EQ(capture.accentHex, "#38BDF8");

    // Takes no group, so its text, symbol and colour are the same each time.
    const auto reset = layoutResetToast();
    EXPECT_EQ(reset.title, "Layout Reset");
    EXPECT_EQ(reset.subtitle, "Sticky lock cleared \u00B7 Focus Dim off");
    EXPECT_EQ(reset.symbolName, "arrow.uturn.backward.circle.fill");
    EXPECT_EQ(reset.accentHex, "#94A3B8");
}

} // namespace
} // namespace vantory
