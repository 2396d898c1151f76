#include "ui/QtOpenPanel.h"

#include "ui/LocalPaths.h"
#include "ui/StudioLook.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTimer>

#include <optional>
#include <utility>

namespace vantory {

namespace {

class FilesAndFoldersDialog final : public QFileDialog {
public:
    bool takesFolders = false;
    std::vector<std::filesystem::path> chosen;

    void accept() override {
        // A folder path typed into the name field opens that folder, as in any file dialog;
        // a folder picked in the list (its name alone) is an answer.
        if (auto folder = typedFolder()) {
            setDirectory(*folder);
            // What was selected in the folder left behind is no longer an answer.
            for (auto* view : findChildren<QAbstractItemView*>())
                if (view->selectionModel()) view->selectionModel()->clearSelection();
            if (auto* edit = nameField()) edit->clear();
            return;
        }
        const auto selected = selectedFiles();
        // Taken first: accepting emits finished, which reads the answer.
        take(selected);
        if (!takesFolders || selected.isEmpty()) {
            QFileDialog::accept();
            return;
        }
        // QFileDialog would enter a selected folder; here it is an answer.
        QDialog::accept();
    }

    // Closed and kept until it ends: changes in its folder (a pack writing beside the chosen
    // files) are no work of the main thread's, and the name field's completion, which Qt
    // offers again once a folder is read, shows no popup (it would take the pointer).
    void quieten() {
        if (auto* model = findChild<QFileSystemModel*>())
            model->setOption(QFileSystemModel::DontWatchForChanges);
        if (auto* edit = nameField()) edit->setCompleter(nullptr);
    }

private:
    QLineEdit* nameField() { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

    std::optional<QString> typedFolder() {
        auto* edit = nameField();
        if (!edit) return std::nullopt;
        QString typed = edit->text().trimmed();
        if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
            typed = QDir::homePath() + typed.mid(1);
        if (!typed.contains(QLatin1Char('/')) || typed.startsWith(QLatin1Char('"')))
            return std::nullopt;
        const QString path = QDir(directory().absolutePath()).absoluteFilePath(typed);
        if (!QFileInfo(path).isDir()) return std::nullopt;
        return QDir::cleanPath(path);
    }

    void take(const QStringList& paths) {
        chosen.clear();
        for (const auto& p : paths)
            chosen.push_back(localPath(p));
    }
};

} // namespace

QtOpenPanel::~QtOpenPanel() {
    delete closed_->dialog.data();
}

void QtOpenPanel::open(const OpenPanelOptions& options,
                       std::function<void(std::vector<std::filesystem::path>)> done) {
    // Ended first: the new dialog starts from the state the last one writes.
    if (QFileDialog* last = std::exchange(closed_->dialog, nullptr)) {
        if (closed_->answering)
            last->deleteLater();
        else
            delete last;
    }
    auto* dialog = new FilesAndFoldersDialog;
    // The platform's own dialog could not take files and folders together.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setPalette(studioDarkPalette());
    if (!options.title.empty()) dialog->setWindowTitle(QString::fromStdString(options.title));
    dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(options.prompt));
    dialog->setDirectory(lastFolder_->isEmpty() ? QDir::homePath() : *lastFolder_);
    dialog->takesFolders = options.canChooseFolders;
    if (options.canChooseFiles)
        dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                            : QFileDialog::ExistingFile);
    else
        dialog->setFileMode(QFileDialog::Directory);
    QObject::connect(
        dialog, &QDialog::finished, dialog,
        [last = lastFolder_, closed = closed_, dialog, done = std::move(done)](int r) {
            const bool accepted = r == QDialog::Accepted;
            *last = dialog->directory().absolutePath();
            dialog->quieten();
            // Two dialogs were open at once: the earlier one ends on a later turn.
            if (closed->dialog && closed->dialog != dialog) closed->dialog->deleteLater();
            closed->dialog = dialog;
            closed->answering = true;
            done(accepted ? dialog->chosen : std::vector<std::filesystem::path>{});
            closed->answering = false;
        });
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
    if (onShown) QTimer::singleShot(0, dialog, [this, dialog] { onShown(*dialog); });
}

} // namespace vantory
