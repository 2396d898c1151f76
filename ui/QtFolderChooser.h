#pragma once

// The folder chooser as a Qt dialog: application-modal, folders only, with the caller's title,
// message and confirm label. It opens with open(), never exec(): the dialog owns itself and
// answers when it finishes, whatever became of the view that asked.

#include "port/FolderChooser.h"

#include <functional>

class QFileDialog;

namespace vantory {

class QtFolderChooser final : public FolderChooser {
public:
    void chooseFolder(const FolderChooserOptions& options, Answer answer) override;

    // Lets a test answer the dialog once it is shown.
    std::function<void(QFileDialog&)> onShown;
};

} // namespace vantory
