#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace kestovane {

// The folders of one library (music or imaging) as the operator chose them, stored as path
// bookmarks under a list key (the JSON text of an array of Base64 bookmarks) and an older single
// key (the list's first bookmark, or empty data). Every change rebuilds the list from the folders
// listed now (the list in its order, then the older key's folder), and writes both keys, list first: a folder kept only under the
// older key survives the next change. Used by the settings window and the first-run wizard.
//
// Main thread (the standard UserDefaults).
class LibraryFolderStore {
public:
    // `label` names the library in the failure line ("music", "imaging").
    LibraryFolderStore(QString listKey, QString singleKey, QString label);

    static LibraryFolderStore music();
    static LibraryFolderStore imaging();

    // Every stored folder, each once, in path order.
    QList<QUrl> folders() const;
    // Adds the folder unless its path is listed, and writes both keys either way. False, having
    // printed "Failed to save <label> bookmark: ..." and changed nothing, when the URL cannot be
    // kept as a bookmark (not a local folder).
    bool add(const QUrl& folder);
    // Writes the folders listed now without the one at `folder`'s path.
    void remove(const QUrl& folder);
    // Writes exactly these folders (one bookmark each; one that cannot be kept is left out).
    void write(const QList<QUrl>& folders);

private:
    // The stored folders in their stored order (the list, then the older key's folder), each once.
    QList<QUrl> storedOrder() const;

    QString m_listKey;
    QString m_singleKey;
    QString m_label;
};

} // namespace kestovane
