#pragma once

#include "imaging/ImagingItem.h"
#include "platform/foundation/KestovaneObservableModel.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace kestovane {

// The imaging library: the carts of the saved imaging folders and the state of their import.
//
// This form keeps the import state at rest and its scans change nothing: the library's import
// and cache arrive with the imaging work. The import state can be set from outside so that
// the start-up views can be shown in every state.
//
// Main thread only.
class ImagingManager : public KestovaneObservableModel {
    Q_OBJECT
public:
    explicit ImagingManager(QObject* parent = nullptr);
    ~ImagingManager() override;

    const QList<ImagingItem>& items() const { return m_items; }

    bool isImporting() const { return m_isImporting; }
    void setIsImporting(bool value) { assignIfChanged(m_isImporting, value, &ImagingManager::isImportingChanged); }
    double importProgress() const { return m_importProgress; }
    void setImportProgress(double value) { assignIfChanged(m_importProgress, value, &ImagingManager::importProgressChanged); }
    qint64 importCurrent() const { return m_importCurrent; }
    void setImportCurrent(qint64 value) { assignIfChanged(m_importCurrent, value, &ImagingManager::importCurrentChanged); }
    qint64 importTotal() const { return m_importTotal; }
    void setImportTotal(qint64 value) { assignIfChanged(m_importTotal, value, &ImagingManager::importTotalChanged); }
    QString importCurrentTitle() const { return m_importCurrentTitle; }
    void setImportCurrentTitle(const QString& value)
    {
        assignIfChanged(m_importCurrentTitle, value, &ImagingManager::importCurrentTitleChanged);
    }
    qint64 lastImportNewCount() const { return m_lastImportNewCount; }
    void setLastImportNewCount(qint64 value)
    {
        assignIfChanged(m_lastImportNewCount, value, &ImagingManager::lastImportNewCountChanged);
    }

    // Imports the given folders. Refused while an import runs.
    void scanImagingFolders(const QList<QUrl>& folders);
    // Publishes the carts cached under these folders without reading any audio file.
    void publishCachedCarts(const QList<QUrl>& folders);

    // Calls made on this manager, for the start-up checks.
    int scanImagingFoldersCalls() const { return m_scanCalls; }
    QList<QUrl> lastScannedFolders() const { return m_lastScannedFolders; }
    int publishCachedCartsCalls() const { return m_publishCalls; }
    QList<QUrl> lastPublishedFolders() const { return m_lastPublishedFolders; }

signals:
    void isImportingChanged();
    void importProgressChanged();
    void importCurrentChanged();
    void importTotalChanged();
    void importCurrentTitleChanged();
    void lastImportNewCountChanged();
    void itemsChanged();

private:
    QList<ImagingItem> m_items;
    bool m_isImporting = false;
    double m_importProgress = 0;
    qint64 m_importCurrent = 0;
    qint64 m_importTotal = 0;
    QString m_importCurrentTitle;
    qint64 m_lastImportNewCount = 0;
    int m_scanCalls = 0;
    QList<QUrl> m_lastScannedFolders;
    int m_publishCalls = 0;
    QList<QUrl> m_lastPublishedFolders;
};

// The saved imaging folders ("imagingFolderBookmarks" and the older "imagingFolderBookmark"), resolved,
// without duplicates and sorted by path; empty when none resolves.
QList<QUrl> resolveImagingFolderBookmarks();

} // namespace kestovane
