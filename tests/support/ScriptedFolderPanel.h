#pragma once

#include "platform/views/FolderPanel.h"

#include <QString>

#include <deque>
#include <memory>
#include <optional>

namespace kestovane::test {

// Stands in for the folder panel in tests: each request takes the next scripted answer, a folder
// path or nothing (a cancel). With no answer scripted the request counts as cancelled. Install
// it with ScriptedFolders for the test's lifetime.
class ScriptedFolderPanel final : public FolderPanel {
public:
    void chooseFolder(QWidget*, const QString& title, Answer answer) override
    {
        ++requests;
        titles.push_back(title);
        std::optional<QString> path;
        if (!scriptedAnswers.empty()) {
            path = scriptedAnswers.front();
            scriptedAnswers.pop_front();
        }
        answer(path ? std::optional<QUrl>(QUrl::fromLocalFile(*path)) : std::nullopt);
    }

    std::deque<std::optional<QString>> scriptedAnswers;
    int requests = 0;
    std::deque<QString> titles;
};

// Installs a scripted folder panel for a scope and restores the previous one afterwards.
class ScriptedFolders {
public:
    ScriptedFolders()
    {
        auto panel = std::make_unique<ScriptedFolderPanel>();
        scripted_ = panel.get();
        previous_ = FolderPanel::install(std::move(panel));
    }
    ~ScriptedFolders() { FolderPanel::install(std::move(previous_)); }
    ScriptedFolders(const ScriptedFolders&) = delete;
    ScriptedFolders& operator=(const ScriptedFolders&) = delete;

    ScriptedFolderPanel* operator->() const { return scripted_; }

    // The next request answers with this folder.
    void choose(const QString& path) { scripted_->scriptedAnswers.push_back(path); }
    // The next request is cancelled.
    void cancel() { scripted_->scriptedAnswers.push_back(std::nullopt); }

private:
    ScriptedFolderPanel* scripted_ = nullptr;
    std::unique_ptr<FolderPanel> previous_;
};

} // namespace kestovane::test
