#pragma once

// The folder chooser as a Qt dialog: modal, folders only, with the caller's title, message and
// confirm label.

#include "port/FolderChooser.h"

#include <functional>

class QFileDialog;

namespace vantory {

class QtFolderChooser final : public FolderChooser {
public:
    std::optional<std::string> chooseFolder(const FolderChooserOptions& options) override;

    // Lets a test answer the dialog once it is shown.
    std::function<void(QFileDialog&)> onShown;
};

} // namespace vantory
