#pragma once

#include "library/views/LibraryPaneModel.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QToolButton>

class QVBoxLayout;

namespace kestovane {

// One source in the popover: its symbol, title and subtitle, and a check mark with a faint accent
// ground while it is the chosen source.
class MusicSourceRowButton final : public QAbstractButton {
    Q_OBJECT
public:
    MusicSourceRowButton(const QString& symbol, const QString& title, const QString& subtitle, bool chosen, QWidget* parent);

    const QString& title() const { return m_title; }
    const QString& subtitle() const { return m_subtitle; }
    bool isChosen() const { return m_chosen; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_title;
    QString m_subtitle;
    bool m_chosen = false;
};

// The "Music Sources" popover: the five charts and the saved playlists, each row choosing its
// source, and the two ways to add a playlist by link. Built from the pane's state each time it
// opens. Main thread only.
class MusicSourcesPopover final : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 310;

    explicit MusicSourcesPopover(LibraryPaneModel& pane, QWidget* parent = nullptr);

    // Rebuilds the rows from the pane's state.
    void rebuild();
    QList<MusicSourceRowButton*> rows() const;
    QToolButton* headerAddButton() const { return m_headerAdd; }
    // The empty playlists section's "Add Playlist by Link..." button, or null.
    QAbstractButton* emptyAddButton() const { return m_emptyAdd; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    LibraryPaneModel& m_pane;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    QToolButton* m_headerAdd = nullptr;
    QPointer<QAbstractButton> m_emptyAdd;
    QList<MusicSourceRowButton*> m_rows;
};

// The "Sources" button: opens the popover below itself. The music toolbar's is bordered, the
// source header's borderless; both show the same popover of the pane.
class MusicSourcesButton final : public QToolButton {
    Q_OBJECT
public:
    MusicSourcesButton(LibraryPaneModel& pane, bool borderless, QWidget* parent = nullptr);

    MusicSourcesPopover* popover() const { return m_popover; }

private:
    void syncPopover();

    LibraryPaneModel& m_pane;
    MusicSourcesPopover* m_popover = nullptr;
    bool m_opened = false;
};

} // namespace kestovane
