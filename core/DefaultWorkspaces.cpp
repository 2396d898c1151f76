#include "core/DefaultWorkspaces.h"

#include "core/LayoutTemplates.h"

#include <string>

namespace vantory::DefaultWorkspaces {

namespace {

constexpr double kGap = 8;
constexpr double kOuterPadding = 8;
constexpr double kMinWidth = 360;
constexpr double kMinHeight = 260;

struct App {
    const char* bundleID;
    const char* appName;
};

constexpr App kSafari{"com.apple.Safari", "Safari"};
constexpr App kNotes{"com.apple.Notes", "Notes"};
constexpr App kFinder{"com.apple.finder", "Finder"};
constexpr App kCursor{"com.todesktop.230313mzl4w4u92", "Cursor"};
constexpr App kTerminal{"com.apple.Terminal", "Terminal"};
constexpr App kChrome{"com.google.Chrome", "Chrome"};
constexpr App kPreview{"com.apple.Preview", "Preview"};

WorkspaceGroup make(const char* name, const char* subtitle, const char* symbol, const char* accent,
                    LayoutTemplate layout, std::initializer_list<App> apps) {
    const auto frames = rects(layout);
    std::vector<LayoutSlot> slots;
    std::size_t i = 0;
    for (const App& app : apps) {
        slots.push_back({Uuid::random(), app.bundleID, app.appName, std::nullopt, frames.at(i++),
                         kMinWidth, kMinHeight, std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt});
    }
    return {Uuid::random(),   name, subtitle, symbol,       accent,
            std::move(slots), true, kGap,     kOuterPadding};
}

} // namespace

std::vector<WorkspaceGroup> groups() {
    // The subtitles are literal, not the automatic summary of the slots.
    return {
        make("Deep Work", "Safari \u00B7 Notes \u00B7 Finder", "sparkles.rectangle.stack.fill",
             "#38BDF8", LayoutTemplate::mainPlusTwo, {kSafari, kNotes, kFinder}),
        make("Dev Forge", "Code \u00B7 Terminal \u00B7 Browser",
             "chevron.left.forwardslash.chevron.right", "#A78BFA", LayoutTemplate::mainPlusTwo,
             {kCursor, kTerminal, kChrome}),
        make("Research 3-Col", "Browser \u00B7 Notes \u00B7 Preview", "rectangle.split.3x1.fill",
             "#34D399", LayoutTemplate::tripleColumns, {kChrome, kNotes, kPreview}),
        make("Meeting Deck", "Browser \u00B7 Notes", "video.fill", "#FB923C",
             LayoutTemplate::dualFocus, {kChrome, kNotes}),
        make("Writing Studio", "Notes \u00B7 Safari", "doc.text.fill", "#F472B6",
             LayoutTemplate::dualFocus, {kNotes, kSafari}),
    };
}

} // namespace vantory::DefaultWorkspaces
