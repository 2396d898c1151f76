#include "ui/PivoraStudio.h"

#include "app/GroupEditorActions.h"
#include "ui/GroupEditorView.h"
#include "ui/WorkspaceDetailPane.h"

#include <memory>

namespace vantory {

namespace {
struct ServicesKeeper final : QObject {
    using QObject::QObject;
    std::shared_ptr<GroupEditorServices> services;
};
} // namespace

StudioWindow::ContentFactory pivoraStudioContent(VantoryStore& store, PivoraStudioPorts ports) {
    // The root view refers to its services for as long as it lives: they live with the hook.
    auto services = std::make_shared<GroupEditorServices>(groupEditorServices(
        ports.applications, ports.installed, ports.scheduler, ports.preferredTerminal, ports.home));
    GroupEditorViewOptions options;
    options.icons = ports.icons;
    options.stagedBuild = ports.stagedBuild;
    options.workspacesContent = [ports](GroupEditorState& state, QWidget* parent) -> QWidget* {
        WorkspaceDetailPaneServices pane{
            {ports.applications, ports.folderChooser, ports.scheduler, ports.home.string()},
            ports.icons,
            ports.browserLauncher,
            [&installed = ports.installed](const std::string& bundleID) {
                auto app = installed.application(bundleID);
                return app ? std::optional(app->name) : std::nullopt;
            }};
        return new WorkspaceDetailPane(state, std::move(pane), parent);
    };
    return
        [services, content = studioContent(store, *services, std::move(options))](QWidget* parent) {
            QWidget* root = content(parent);
            // The window keeps the view, not this hook: the services go with the view.
            auto* keeper = new ServicesKeeper(root);
            keeper->services = services;
            return root;
        };
}

} // namespace vantory
