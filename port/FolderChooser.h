#pragma once

// A dialog in which the user picks one existing folder. It opens and returns at once; the answer
// comes later through a callback, so no event loop runs inside the caller.

#include <functional>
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
    using Answer = std::function<void(std::optional<std::string>)>;
    // Shows the dialog; answer runs once, on the main thread, with the folder, or nullopt when
    // the dialog was cancelled. Whatever answer uses may be gone by then: hold it weakly.
    virtual void chooseFolder(const FolderChooserOptions& options, Answer answer) = 0;
};

} // namespace vantory
