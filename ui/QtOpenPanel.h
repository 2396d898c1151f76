#pragma once

// The open panel as a Qt file dialog that never blocks: it opens with open() and answers through
// its finished signal. Files and folders can be chosen in one dialog: the confirm button takes
// the selection as it stands, folders included (a double-click, or a folder path typed into the
// name field, still enters a folder). It opens in the home folder, then in the folder it was
// last left in, in the Studio's dark look. Qt's file dialog writes its state to the disk, with
// a sync, when it is destroyed: a closed dialog is kept, hidden and no longer watching its
// folder, until the next open (which reads that state) or the end of the program, so the sync
// does not hold up the work the choice starts.

#include "port/OpenPanel.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QFileDialog;

namespace vantory {

class QtOpenPanel final : public OpenPanel {
public:
    QtOpenPanel() = default;
    QtOpenPanel(const QtOpenPanel&) = delete;
    QtOpenPanel& operator=(const QtOpenPanel&) = delete;
    ~QtOpenPanel() override;

    void open(const OpenPanelOptions& options,
              std::function<void(std::vector<std::filesystem::path>)> done) override;

    // Runs once the dialog is shown; for tests.
    std::function<void(QFileDialog&)> onShown;

private:
    // Shared with the open dialogs, which may outlive the panel.
    std::shared_ptr<QString> lastFolder_ = std::make_shared<QString>();
    // The dialog last closed, hidden; while it hands its answer on, an open asked for then ends
    // it on a later turn.
    struct Closed {
        QPointer<QFileDialog> dialog;
        bool answering = false;
    };
    std::shared_ptr<Closed> closed_ = std::make_shared<Closed>();
};

} // namespace vantory
