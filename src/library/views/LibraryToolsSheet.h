#pragma once

#include "library/LibraryToolResult.h"

#include <QDialog>
#include <QSet>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kestovane {

class LibraryToolSongListModel;

// The health report of the music library: five checks, the songs each one lists, and the repair
// that fits each check. It holds no library: everything it does goes through the functions it
// is given. The report is a snapshot, taken when the sheet opens, after each repair and on
// "Refresh report". Main thread only.
class LibraryToolsSheet final : public QDialog {
    Q_OBJECT
public:
    struct Functions {
        // Runs the checks and answers once, on the main thread, with one complete run.
        std::function<void(std::function<void(QList<LibraryToolResult>)>)> loadResults;
        std::function<qint64()> loadTrackCount;
        // Both give the number of songs they really changed.
        std::function<qint64(const QSet<QUuid>&)> onInferMetadataFromFilenames;
        std::function<qint64(const QSet<QUuid>&)> onRemoveSongsFromLibrary;
        // Reads the songs' files again and answers with the number read.
        std::function<void(const QSet<QUuid>&, std::function<void(qint64)>)> onRefreshMetadata;
        std::function<void(const Song&)> onEditSong;
        std::function<void(const Song&)> onRevealSong;
        std::function<void(const Song&)> onSelectSong;
    };

    explicit LibraryToolsSheet(Functions functions, QWidget* parent = nullptr);
    ~LibraryToolsSheet() override;

    // "No tracks loaded in the music library.", "0 issues across N tracks." or "I possible issues
    // across N tracks.".
    static QString summaryText(qint64 trackCount, qint64 totalIssueCount);

    // --- View state ---
    LibraryToolKind selectedKind() const { return m_selectedKind; }
    void setSelectedKind(LibraryToolKind kind);
    const QList<LibraryToolResult>& results() const { return m_results; }
    qint64 trackCount() const { return m_trackCount; }
    const std::optional<QString>& actionStatus() const { return m_actionStatus; }
    bool isRepairing() const { return m_isRepairing; }
    bool isLoading() const { return m_isLoading; }
    std::optional<LibraryToolResult> selectedResult() const;
    qint64 totalIssueCount() const;
    qint64 countOf(LibraryToolKind kind) const;

    // Runs the checks again; the kind and the status stay.
    void reload();

    // --- Parts, for tests ---
    QLabel* summaryLabel() const { return m_summary; }
    QAbstractButton* kindButton(LibraryToolKind kind) const;
    // The action bar's button titled `title`, when the selected kind shows it.
    QPushButton* actionButton(const QString& title) const;
    bool showsNothingFound() const;
    QProgressBar* repairIndicator() const { return m_repairIndicator; }
    QListView* songList() const { return m_list; }
    QLabel* statusLabel() const { return m_status; }

private:
    void buildHeader(QVBoxLayout* column);
    QWidget* buildSidebar();
    QWidget* buildDetail();
    void render();
    void showRows(int first, int last);
    QList<Song> listedSongs() const;

    void removeEntries(const QList<Song>& songs);
    void inferMetadata(const QList<Song>& songs);
    void startRescan(const QString& label, const QList<Song>& songs);
    void finishRescan(qint64 count);

    Functions m_functions;
    LibraryToolKind m_selectedKind = LibraryToolKind::missingAlbumArt;
    QList<LibraryToolResult> m_results;
    qint64 m_trackCount = 0;
    std::optional<QString> m_actionStatus;
    bool m_isRepairing = false;
    bool m_isLoading = false;
    quint64 m_loadSequence = 0;

    QLabel* m_summary = nullptr;
    QProgressBar* m_loadingIndicator = nullptr;
    QList<QAbstractButton*> m_kindButtons;
    QLabel* m_detailTitle = nullptr;
    QLabel* m_detailDescription = nullptr;
    QStackedWidget* m_detailStack = nullptr;
    QList<QPushButton*> m_actionButtons;
    QWidget* m_duplicatesNote = nullptr;
    QProgressBar* m_repairIndicator = nullptr;
    QLabel* m_status = nullptr;
    QListView* m_list = nullptr;
    LibraryToolSongListModel* m_model = nullptr;
};

} // namespace kestovane
