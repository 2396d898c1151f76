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

// Roles rather than named applications: the desktop resolves each identifier to the user's own
// default application for the role (its web browser, text editor, file manager, terminal and
// image viewer). The identifiers stay those stored files already hold.
constexpr App kWebBrowser{"com.apple.Safari", "Web Browser"};
constexpr App kTextEditor{"com.apple.Notes", "Text Editor"};
constexpr App kFiles{"com.apple.finder", "Files"};
constexpr App kTerminal{"com.apple.Terminal", "Terminal"};
constexpr App kImageViewer{"com.apple.Preview", "Image Viewer"};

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
        make("Deep Work", "Browser \u00B7 Editor \u00B7 Files", "sparkles.rectangle.stack.fill",
             "#38BDF8", LayoutTemplate::mainPlusTwo, {kWebBrowser, kTextEditor, kFiles}),
        make("Dev Forge", "Code \u00B7 Terminal \u00B7 Browser",
             "chevron.left.forwardslash.chevron.right", "#A78BFA", LayoutTemplate::mainPlusTwo,
             {kTextEditor, kTerminal, kWebBrowser}),
        make("Research 3-Col", "Browser \u00B7 Editor \u00B7 Images", "rectangle.split.3x1.fill",
             "#34D399", LayoutTemplate::tripleColumns, {kWebBrowser, kTextEditor, kImageViewer}),
        make("Meeting Deck", "Browser \u00B7 Notes", "video.fill", "#FB923C",
             LayoutTemplate::dualFocus, {kWebBrowser, kTextEditor}),
        make("Writing Studio", "Editor \u00B7 Browser", "doc.text.fill", "#F472B6",
             LayoutTemplate::dualFocus, {kTextEditor, kWebBrowser}),
    };
}

} // namespace vantory::DefaultWorkspaces
