#pragma once

// A dialog in which the user names a file to save. It does not block: save returns at once and
// done runs later on the main queue, once, when the user answers. Replacing an existing file is
// confirmed in the dialog.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantory {

struct SavePanelOptions {
    // The name the dialog offers.
    std::string nameFieldValue;
    // The file types it allows, as extensions without the dot; the first is added to a name
    // typed without one.
    std::vector<std::string> allowedExtensions;
    friend bool operator==(const SavePanelOptions&, const SavePanelOptions&) = default;
};

class SavePanel {
public:
    virtual ~SavePanel() = default;
    // done receives the chosen path; nullopt when the dialog was cancelled.
    virtual void save(const SavePanelOptions& options,
                      std::function<void(std::optional<std::filesystem::path>)> done) = 0;
};

} // namespace vantory
