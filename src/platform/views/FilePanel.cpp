/*
 * Lets the user pick a file through a replaceable panel. A static slot owns the current panel,
 * shared reads it and install swaps it.
 */
#include "platform/views/FilePanel.h"

#include <QDir>
#include <QFileDialog>
#include <QWidget>

namespace kestovane {
namespace {

std::unique_ptr<FilePanel>& installedFilePanel()
{
    static std::unique_ptr<FilePanel> panel = std::make_unique<FileDialogFilePanel>();
    return panel;
}

} // namespace

FilePanel& FilePanel::shared()
{
    return *installedFilePanel();
}

std::unique_ptr<FilePanel> FilePanel::install(std::unique_ptr<FilePanel> panel)
{
    // Moving out leaves the slot null, and shared dereferences it unchecked, so the next line must
    // refill it.
    auto previous = std::move(installedFilePanel());
    installedFilePanel() = panel ? std::move(panel) : std::make_unique<FileDialogFilePanel>();
    return previous;
}

void FileDialogFilePanel::chooseFile(QWidget* window, const QString& title, const QString& nameFilter, Answer answer)
{
    auto* dialog = new QFileDialog(window ? window->window() : nullptr, title, QDir::homePath(), nameFilter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    auto shared = std::make_shared<Answer>(std::move(answer));
    // finished comes for both acceptance and cancelling, so either way the caller gets its answer.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, shared](int result) {
        const QList<QUrl> urls = dialog->selectedUrls();
        // A choice that is not a local file is answered like a cancel.
        if (result == QDialog::Accepted && !urls.isEmpty() && urls.first().isLocalFile()) {
            (*shared)(urls.first());
        } else {
            (*shared)(std::nullopt);
        }
    });
    dialog->open();
}

} // namespace kestovane
