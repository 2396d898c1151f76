/*
 * Turns the caller's options into a heap-allocated dialog and passes its result to the answer
 * callback. The callback travels inside the lambda on the finished signal, so chooseFolder returns
 * before the user has decided. Accepting gives the first selected path as repaired UTF-8;
 * cancelling gives nullopt.
 */
#include "ui/QtFolderChooser.h"

#include "core/Text.h"

#include <QFileDialog>
#include <QTimer>

namespace vantory {

void QtFolderChooser::chooseFolder(const FolderChooserOptions& options, Answer answer) {
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowTitle(QString::fromStdString(options.title));
    dialog->setLabelText(QFileDialog::LookIn, QString::fromStdString(options.message));
    dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(options.prompt));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::ReadOnly, !options.canCreateFolders);
    if (options.initialFolder) dialog->setDirectory(QString::fromStdString(*options.initialFolder));
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, answer = std::move(answer)](int result) {
                         std::optional<std::string> chosen;
                         const auto files = dialog->selectedFiles();
                         // Both checks matter: a cancelled dialog can still report a selected
                         // folder, and front() on an empty list is undefined.
                         if (result == QDialog::Accepted && !files.isEmpty())
                             chosen = text::repairUtf8(files.front().toStdString());
                         if (answer) answer(std::move(chosen));
                     });
    dialog->open();
    if (onShown) QTimer::singleShot(0, dialog, [this, dialog] { onShown(*dialog); });
}

} // namespace vantory
