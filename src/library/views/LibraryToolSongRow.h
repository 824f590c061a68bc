#pragma once

#include "library/LibraryToolKind.h"
#include "library/Song.h"

#include <QWidget>

#include <functional>

class QToolButton;

namespace kestovane {

// One song listed by a health check: its thumbnail, title and a second line that fits the check,
// its length, and the edit, reveal and (for missing files only) remove buttons. A click beside
// the buttons selects the song. Main thread only.
class LibraryToolSongRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;

    struct Actions {
        std::function<void()> onSelect;
        std::function<void()> onEdit;
        std::function<void()> onReveal;
        std::function<void()> onRemove; // absent: no remove button
    };

    LibraryToolSongRow(const Song& song, LibraryToolKind kind, Actions actions, QWidget* parent = nullptr);

    // The row's second line for the check.
    static QString detailText(const Song& song, LibraryToolKind kind);

    QToolButton* editButton() const { return m_edit; }
    QToolButton* revealButton() const { return m_reveal; }
    QToolButton* removeButton() const { return m_remove; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Actions m_actions;
    QToolButton* m_edit = nullptr;
    QToolButton* m_reveal = nullptr;
    QToolButton* m_remove = nullptr;
};

} // namespace kestovane
