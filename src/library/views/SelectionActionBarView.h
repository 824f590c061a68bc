#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace kestovane {

class LibraryPaneModel;

// Above the song list while two or more songs are selected: how many, "Add to Log", a "Folder"
// menu filing them all into a folder (or out of theirs), and a button clearing the selection.
class SelectionActionBarView final : public QWidget {
    Q_OBJECT
public:
    explicit SelectionActionBarView(LibraryPaneModel& pane, QWidget* parent = nullptr);

    QLabel* countLabel() const { return m_count; }
    QPushButton* addButton() const { return m_add; }
    QToolButton* folderButton() const { return m_folder; }
    QToolButton* clearButton() const { return m_clear; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void fillFolderMenu();

    LibraryPaneModel& m_pane;
    QLabel* m_count = nullptr;
    QPushButton* m_add = nullptr;
    QToolButton* m_folder = nullptr;
    QToolButton* m_clear = nullptr;
};

} // namespace kestovane
