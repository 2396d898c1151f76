#pragma once

// A dialog in which the user picks existing files and folders. It does not block: open returns
// at once and done runs later on the main queue, once, when the user answers.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vantory {

struct OpenPanelOptions {
    // The label of the confirm button.
    std::string prompt;
    bool canChooseFiles = true;
    bool canChooseFolders = true;
    bool allowsMultipleSelection = true;
    // The dialog's title: what the chosen items will be used for.
    std::string title{};
    friend bool operator==(const OpenPanelOptions&, const OpenPanelOptions&) = default;
};

class OpenPanel {
public:
    virtual ~OpenPanel() = default;
    // done receives the chosen items in the dialog's order; empty when it was cancelled.
    virtual void open(const OpenPanelOptions& options,
                      std::function<void(std::vector<std::filesystem::path>)> done) = 0;
};

} // namespace vantory
