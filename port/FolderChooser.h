#pragma once

// A modal dialog in which the user picks one existing folder.

#include <optional>
#include <string>

namespace vantory {

struct FolderChooserOptions {
    std::string title;
    std::string message;
    // The label of the confirm button.
    std::string prompt;
    std::optional<std::string> initialFolder;
    bool canCreateFolders = false;
    friend bool operator==(const FolderChooserOptions&, const FolderChooserOptions&) = default;
};

class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    // Blocks until the user answers; nullopt when the dialog was cancelled.
    virtual std::optional<std::string> chooseFolder(const FolderChooserOptions& options) = 0;
};

} // namespace vantory
