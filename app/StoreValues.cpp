/*
 * Converts the Studio tab to and from text; matching is exact, so "Settings" with a capital gives
 * nullopt.
 */
#include "app/StoreValues.h"

namespace vantory {

std::string_view rawValue(EditorTab tab) {
    return tab == EditorTab::workspaces ? "workspaces" : "settings";
}

std::optional<EditorTab> editorTabFromRaw(std::string_view raw) {
    if (raw == "workspaces") return EditorTab::workspaces;
    if (raw == "settings") return EditorTab::settings;
    return std::nullopt;
}

} // namespace vantory
