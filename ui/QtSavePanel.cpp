/*
 * Builds a new dialog for each save, sets it up from the options and passes the chosen path, or
 * nullopt, to done once it finishes. The dialog has no parent and deletes itself on close.
 */
#include "ui/QtSavePanel.h"

#include "ui/LocalPaths.h"

#include <QDir>
#include <QFileDialog>
#include <QTimer>

namespace vantory {

void QtSavePanel::save(const SavePanelOptions& options,
                       std::function<void(std::optional<std::filesystem::path>)> done) {
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Above the pins it saves, which stay above the other windows.
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    QStringList patterns;
    for (const auto& extension : options.allowedExtensions)
        patterns << "*." + QString::fromStdString(extension);
    // The guard also keeps front() off an empty list. For png and jpg the filter reads "PNG (*.png
    // *.jpg)" and the suffix is png.
    if (!patterns.isEmpty()) {
        const QString first = QString::fromStdString(options.allowedExtensions.front());
        dialog->setNameFilter(first.toUpper() + " (" + patterns.join(' ') + ")");
        dialog->setDefaultSuffix(first);
    }
    dialog->setDirectory(QDir::home());
    dialog->selectFile(QString::fromStdString(options.nameFieldValue));
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int r) {
        const auto files = dialog->selectedFiles();
        if (r != QDialog::Accepted || files.isEmpty()) {
            done(std::nullopt);
            return;
        }
        done(localPath(files.front()));
    });
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
    // Queued for a later pass of the event loop; with the dialog as context, the call is dropped
    // if the dialog is deleted first.
    if (onShown) QTimer::singleShot(0, dialog, [this, dialog] { onShown(*dialog); });
}

} // namespace vantory
