#include "ui/QtOpenPanel.h"

#include "core/Text.h"

#include <QFileDialog>
#include <QTimer>

namespace vantory {

namespace {

class FilesAndFoldersDialog final : public QFileDialog {
public:
    bool takesFolders = false;
    std::vector<std::filesystem::path> chosen;

    void accept() override {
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

private:
    void take(const QStringList& paths) {
        chosen.clear();
        for (const auto& p : paths)
            chosen.emplace_back(text::repairUtf8(p.toStdString()));
    }
};

} // namespace

void QtOpenPanel::open(const OpenPanelOptions& options,
                       std::function<void(std::vector<std::filesystem::path>)> done) {
    auto* dialog = new FilesAndFoldersDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The platform's own dialog could not take files and folders together.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(options.prompt));
    dialog->takesFolders = options.canChooseFolders;
    if (options.canChooseFiles)
        dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                            : QFileDialog::ExistingFile);
    else
        dialog->setFileMode(QFileDialog::Directory);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int r) {
        done(r == QDialog::Accepted ? dialog->chosen : std::vector<std::filesystem::path>{});
    });
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
    if (onShown) QTimer::singleShot(0, dialog, [this, dialog] { onShown(*dialog); });
}

} // namespace vantory
