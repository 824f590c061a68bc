#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kestovane {

// The application's one way of letting the operator pick a folder: one existing directory, no
// files. Every caller goes through the installed panel, so a test installs a scripted one and
// never opens a modal dialog. Main thread only.
class FolderPanel {
public:
    // Receives the chosen folder, or nothing when the operator cancelled.
    using Answer = std::function<void(std::optional<QUrl> folder)>;

    virtual ~FolderPanel() = default;

    // Shows the panel, titled `title` (the step that asks), in front of `window` and calls
    // `answer` once, when the operator has chosen or cancelled. The answer may come before
    // `chooseFolder` returns.
    virtual void chooseFolder(QWidget* window, const QString& title, Answer answer) = 0;

    // The installed panel; a QFileDialog-based one until another is installed.
    static FolderPanel& shared();
    // Installs `panel` as the shared one (null restores the QFileDialog-based one) and returns
    // the one it replaces.
    static std::unique_ptr<FolderPanel> install(std::unique_ptr<FolderPanel> panel);
};

// The real form: a window-modal QFileDialog for one existing directory. It opens at the folder
// chosen last while it still exists, else at the home folder, never at the program's working
// folder. It does not block the caller.
class FileDialogFolderPanel final : public FolderPanel {
public:
    void chooseFolder(QWidget* window, const QString& title, Answer answer) override;
    // Where the next panel opens.
    QString startFolder() const;

private:
    QString m_lastChosen;
};

} // namespace kestovane
