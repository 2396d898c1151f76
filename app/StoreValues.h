#pragma once

// Small values the store holds besides the workspace model: toasts, Glass Pins and the Studio tab.

#include "core/Uuid.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantory {

// One result toast.
struct ActionToastPayload {
    Uuid id;
    std::string title;
    std::string subtitle;
    std::string symbolName;
    std::string accentHex;
    friend bool operator==(const ActionToastPayload&, const ActionToastPayload&) = default;
};

// One Glass Pin: a captured screen region shown as a floating card. The image is held as PNG
// bytes, shared between copies of the pin; only the opacity changes after creation.
struct GlassPinItem {
    Uuid id;
    std::shared_ptr<const std::vector<std::uint8_t>> image;
    std::string title;
    double opacity = 1;
    std::chrono::system_clock::time_point createdAt;
    friend bool operator==(const GlassPinItem&, const GlassPinItem&) = default;
};

// Whether the workspaces on screen are the ones on disk, and if not, why.
struct WorkspaceSaveState {
    enum class Kind {
        saved,      // the file holds the list (or a write of it is under way)
        failed,     // the last write failed; the next change tries again
        unreadable, // the file could not be read: edits wait in memory until it can be merged
    };
    Kind kind = Kind::saved;
    std::string file;
    std::string reason; // the system's words for the failure
    // Where a damaged file was set aside, for the rest of the session.
    std::optional<std::string> setAsideCopy;
    friend bool operator==(const WorkspaceSaveState&, const WorkspaceSaveState&) = default;
};

// The tab the Studio shows.
enum class EditorTab { workspaces, settings };
std::string_view rawValue(EditorTab tab);
std::optional<EditorTab> editorTabFromRaw(std::string_view raw);

} // namespace vantory
