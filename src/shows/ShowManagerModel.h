#pragma once

#include "platform/foundation/KestovaneObservableModel.h"
#include "playout/ShowSnapshotItem.h"
#include "shows/ShowLibraryStore.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace kestovane {

class PlayoutEngine;

// What the show manager decides, apart from its widgets: its own new store of saved shows, the
// selection, the name and icon being edited, the load mode, the outcome line of the last action,
// and the actions that save, update, load and delete shows through the engine and the store.
//
// The outcome line tells the truth about the file: a change whose write failed reads
// "Could not save: " and the reason instead of its success text (the change stays listed while
// the manager is open). A load that had to leave shows out says where the original file was kept.
//
// Main thread only.
class ShowManagerModel final : public KestovaneObservableModel {
    Q_OBJECT
public:
    // A new store on the default file; nothing is read until loadShows().
    explicit ShowManagerModel(PlayoutEngine& engine, QObject* parent = nullptr);
    // A store on another file (tests).
    ShowManagerModel(PlayoutEngine& engine, QUrl storageURL, QObject* parent = nullptr);

    // The icon choices, in grid order.
    static const QStringList& iconOptions();

    ShowLibraryStore& store() { return m_store; }
    const ShowLibraryStore& store() const { return m_store; }

    const std::optional<QUuid>& selectedShowID() const { return m_selectedShowID; }
    // The first listed show with the selected id.
    const SavedShowRecord* selectedShow() const;
    const QString& draftName() const { return m_draftName; }
    const QString& draftIcon() const { return m_draftIcon; }
    ShowLoadMode loadMode() const { return m_loadMode; }
    const std::optional<QString>& feedbackText() const { return m_feedbackText; }

    // The name with white space trimmed is not empty.
    bool canSave() const;
    // Both update buttons.
    bool canUpdate() const { return m_selectedShowID && canSave(); }
    // Load and delete.
    bool canUseSelectedShow() const { return selectedShow() != nullptr; }

    // A new selection (a click in the list): a listed show fills the name and the icon; none, or an
    // id that is not listed, leaves them.
    void setSelectedShowID(const std::optional<QUuid>& id);
    void setDraftName(const QString& name);
    void setDraftIcon(const QString& symbol);
    void setLoadMode(ShowLoadMode mode);

    // Reads the file and selects the latest show.
    void loadShows();
    void saveAsNewShow();
    void updateSelectedShow();
    void updateSelectedMetadata();
    // Loads the selected show into the log and asks to close; the store is not touched.
    void loadSelectedShow();
    void deleteSelectedShow();

signals:
    void changed();
    void closeRequested();

private:
    QString trimmedName() const;
    void selectFirstShow();
    ShowLibraryStore::WriteReport feedbackOnWrite(const QString& success);

    PlayoutEngine& m_engine;
    ShowLibraryStore m_store;
    std::optional<QUuid> m_selectedShowID;
    QString m_draftName;
    QString m_draftIcon = QStringLiteral("music.note.list");
    ShowLoadMode m_loadMode = ShowLoadMode::replaceAll;
    std::optional<QString> m_feedbackText;
};

} // namespace kestovane
