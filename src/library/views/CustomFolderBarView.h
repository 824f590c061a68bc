#pragma once

#include <QColor>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QMenu;
class QPushButton;

namespace kestovane {

class LibraryPaneModel;
struct MusicCustomBucket;

// The strip of folder chips above the song list: "New Folder", "All Songs" and one capsule per
// custom folder, each choosing what the list shows; a folder chip's menu edits or deletes it. In a
// scroll area without scroll bars. Follows the library's folders and the pane's choice.
class CustomFolderBarView final : public QWidget {
    Q_OBJECT
public:
    explicit CustomFolderBarView(LibraryPaneModel& pane, QWidget* parent = nullptr);

    // A folder's colour: its hex text, else the secondary grey.
    static QColor chipColor(const QString& colorHex);

    QPushButton* newFolderButton() const { return m_newFolder; }
    // The chips in order ("All Songs" first), as checkable buttons titled with their names.
    QList<QAbstractButton*> chips() const { return m_chips; }
    QMenu* makeChipMenu(const MusicCustomBucket& bucket, QWidget* parent);
    // Less room under the chips, for a short screen.
    void setCompact(bool compact);

private:
    void rebuild();

    LibraryPaneModel& m_pane;
    QHBoxLayout* m_row = nullptr;
    QPushButton* m_newFolder = nullptr;
    QList<QAbstractButton*> m_chips;
};

} // namespace kestovane
