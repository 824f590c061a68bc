/*
 * Lets the user pick a folder through a replaceable panel held in a static slot. The dialog-based
 * panel remembers the last accepted folder in itself, so a newly installed one starts at home
 * again.
 */
#include "platform/views/FolderPanel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

namespace kestovane {
namespace {

std::unique_ptr<FolderPanel>& installedFolderPanel()
{
    static std::unique_ptr<FolderPanel> panel = std::make_unique<FileDialogFolderPanel>();
    return panel;
}

} // namespace

FolderPanel& FolderPanel::shared()
{
    return *installedFolderPanel();
}

std::unique_ptr<FolderPanel> FolderPanel::install(std::unique_ptr<FolderPanel> panel)
{
    auto previous = std::move(installedFolderPanel());
    // The slot must not stay null, because shared dereferences it without a check.
    installedFolderPanel() = panel ? std::move(panel) : std::make_unique<FileDialogFolderPanel>();
    return previous;
}

QString FileDialogFolderPanel::startFolder() const
{
    // The remembered folder may have been deleted or unmounted since, so it is checked at each
    // opening.
    if (!m_lastChosen.isEmpty() && QFileInfo(m_lastChosen).isDir()) {
        return m_lastChosen;
    }
    return QDir::homePath();
}

void FileDialogFolderPanel::chooseFolder(QWidget* window, const QString& title, Answer answer)
{
    auto* dialog = new QFileDialog(window ? window->window() : nullptr, title, startFolder());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    auto shared = std::make_shared<Answer>(std::move(answer));
    // The callback writes to this panel, so a panel taken out by install must be kept until its
    // open dialogs have finished.
    QObject::connect(dialog, &QDialog::finished, dialog, [this, dialog, shared](int result) {
        const QList<QUrl> urls = dialog->selectedUrls();
        if (result == QDialog::Accepted && !urls.isEmpty() && urls.first().isLocalFile()) {
            // Stored before the answer runs, so a panel opened from within the answer already
            // starts here.
            m_lastChosen = urls.first().toLocalFile();
            (*shared)(urls.first());
        } else {
            (*shared)(std::nullopt);
        }
    });
    dialog->open();
}

} // namespace kestovane
