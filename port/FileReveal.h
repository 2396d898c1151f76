#pragma once

// Shows a file selected in the file manager.

#include <filesystem>

namespace vantory {

class FileReveal {
public:
    virtual ~FileReveal() = default;
    // Returns at once; a file manager that cannot select it opens the folder that holds it.
    virtual void reveal(const std::filesystem::path& item) = 0;
};

} // namespace vantory
