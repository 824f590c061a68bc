/*
 * Opens the folder panel's dialog, answers it as an operator would, and checks where the next one
 * starts. openDialog() asks the panel for a folder and returns the visible dialog, and the panel's
 * answer reaches the test through the callback that fills answers. Both dialogs come from the same
 * panel, and the order matters: the first choice sets the second dialog's starting folder, and
 * deleting that folder then tests the way back to home.
 */
#include "TestHome.h"

#include "platform/views/FolderPanel.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace kestovane::test {
namespace {

class FolderPanelTest : public KestovaneTest {
protected:
    QFileDialog* openDialog(const QString& title)
    {
        panel.chooseFolder(nullptr, title, [this](std::optional<QUrl> folder) { answers.push_back(folder); });
        processEvents();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

    FileDialogFolderPanel panel;
    std::vector<std::optional<QUrl>> answers;
};

TEST_F(FolderPanelTest, ThePanelOpensAtTheLastFolderChosenElseHomeWithTheTitleOfTheStepThatAsks)
{
    const QString chosen = home.file(QStringLiteral("Music/Rock"));
    // The folder has to exist: canonicalPath() is empty for a missing path, and two empty paths
    // would compare equal.
    ASSERT_TRUE(QDir().mkpath(chosen));

    QFileDialog* first = openDialog(QStringLiteral("Add Music Folder"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Add Music Folder"));
    EXPECT_EQ(QDir(first->directory()).canonicalPath(), QDir(QDir::homePath()).canonicalPath())
        << "never the program's working folder";
    first->setDirectory(chosen); // the operator opens the folder, then chooses it
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(first)->accept(); // as the Choose button does
    processEvents();
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers.front());
    EXPECT_EQ(QDir(answers.front()->toLocalFile()).canonicalPath(), QDir(chosen).canonicalPath());

    QFileDialog* second = openDialog(QStringLiteral("Add Imaging Folder"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Add Imaging Folder"));
    EXPECT_EQ(QDir(second->directory()).canonicalPath(), QDir(chosen).canonicalPath());
    second->reject();
    processEvents();

    ASSERT_TRUE(QDir(chosen).removeRecursively());
    EXPECT_EQ(panel.startFolder(), QDir::homePath()) << "a folder that is gone gives way to home";
}

} // namespace
} // namespace kestovane::test
