#include "ui/QtFolderChooser.h"

#include "ui/LocalPaths.h"

#include <QFileDialog>
#include <QTimer>

namespace vantory {

std::optional<std::string> QtFolderChooser::chooseFolder(const FolderChooserOptions& options) {
    QFileDialog dialog;
    dialog.setWindowTitle(QString::fromStdString(options.title));
    dialog.setLabelText(QFileDialog::LookIn, QString::fromStdString(options.message));
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(options.prompt));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::ReadOnly, !options.canCreateFolders);
    if (options.initialFolder) dialog.setDirectory(QString::fromStdString(*options.initialFolder));
    if (onShown) QTimer::singleShot(0, &dialog, [this, &dialog] { onShown(dialog); });
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const auto chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return localPath(chosen.front()).string();
}

} // namespace vantory
