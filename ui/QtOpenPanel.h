#pragma once

// The open panel as a Qt file dialog that never blocks: it opens with open() and answers through
// its finished signal. Files and folders can be chosen in one dialog: the confirm button takes
// the selection as it stands, folders included (a double-click still enters a folder).

#include "port/OpenPanel.h"

#include <functional>

class QFileDialog;

namespace vantory {

class QtOpenPanel final : public OpenPanel {
public:
    void open(const OpenPanelOptions& options,
              std::function<void(std::vector<std::filesystem::path>)> done) override;

    // Runs once the dialog is shown; for tests.
    std::function<void(QFileDialog&)> onShown;
};

} // namespace vantory
