#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kestovane {

// The application's one way of letting the operator pick one existing file (no folders, no new
// file). Every caller goes through the installed panel, so a test installs a scripted one and
// never opens a modal dialog. Main thread only.
class FilePanel {
public:
    // Receives the chosen file, or nothing when the operator cancelled.
    using Answer = std::function<void(std::optional<QUrl> file)>;

    virtual ~FilePanel() = default;

    // Shows the panel, titled `title` and limited by `nameFilter` ("Text or RTF (*.txt *.rtf)"),
    // in front of `window`, and calls `answer` once. The answer may come before `chooseFile` returns.
    virtual void chooseFile(QWidget* window, const QString& title, const QString& nameFilter, Answer answer) = 0;

    // The installed panel; a QFileDialog-based one until another is installed.
    static FilePanel& shared();
    // Installs `panel` (null restores the QFileDialog-based one) and returns the one it replaces.
    static std::unique_ptr<FilePanel> install(std::unique_ptr<FilePanel> panel);
};

// The real form: a window-modal QFileDialog for one existing file, opening at the home folder.
class FileDialogFilePanel final : public FilePanel {
public:
    void chooseFile(QWidget* window, const QString& title, const QString& nameFilter, Answer answer) override;
};

} // namespace kestovane
