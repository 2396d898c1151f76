#pragma once

// The open panel as a Qt file dialog that never blocks: it opens with open() and answers through
// its finished signal. Files and folders can be chosen in one dialog: the confirm button takes
// the selection as it stands, folders included (a double-click, or a folder path typed into the
// name field, still enters a folder). It opens in the home folder, then in the folder it was
// last left in, in the Studio's dark look.

#include "port/OpenPanel.h"

#include <QString>
#include <functional>
#include <memory>

class QFileDialog;

namespace vantory {

class QtOpenPanel final : public OpenPanel {
public:
    void open(const OpenPanelOptions& options,
              std::function<void(std::vector<std::filesystem::path>)> done) override;

    // Runs once the dialog is shown; for tests.
    std::function<void(QFileDialog&)> onShown;

private:
    // Shared with the open dialogs, which may outlive the panel.
    std::shared_ptr<QString> lastFolder_ = std::make_shared<QString>();
};

} // namespace vantory
