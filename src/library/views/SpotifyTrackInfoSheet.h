#pragma once

#include "library/Song.h"
#include "library/trackinfo/TrackInfoCard.h"
#include "library/views/CatalogArtworkSquare.h"
#include "platform/foundation/Cancellation.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

class QHBoxLayout;
class QLabel;
#include <QPushButton>
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace kestovane {



// The track information sheet of one library song: what the public catalog and the lyrics
// services know of it beside its own file's facts. It looks the song up as soon as it is shown
// (closing it cancels that lookup) and again from "Look Up Track" and "Refresh" (those run to
// their end; an answer that lands after the sheet is gone is dropped). Outside text is shown as
// plain text; only the catalog's https links can be opened, through openExternalAddress.
// Main thread only.
class SpotifyTrackInfoSheet final : public QDialog {
    Q_OBJECT
public:
    // A lookup's outcome: the result, or the text of a failure.
    using LookupOutcome = std::variant<TrackInfoResult, QString>;
    using Lookup = std::function<void(const Song&, std::function<void(const LookupOutcome&)>, const CancellationPtr&)>;
    // How the artwork is fetched (an image, or a null one when it fails).
    using ArtworkFetch = std::function<void(const QUrl&, std::function<void(const QImage&)>, const CancellationPtr&)>;

    explicit SpotifyTrackInfoSheet(const Song& song, QWidget* parent = nullptr, Lookup lookup = {}, ArtworkFetch artwork = {});
    ~SpotifyTrackInfoSheet() override;

    // Runs one lookup and shows its outcome; `job` is the lookup's cancellation.
    void load(const CancellationPtr& job);

    const Song& song() const { return m_song; }
    const std::optional<TrackInfoResult>& result() const { return m_result; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    bool isLoading() const { return m_isLoading; }

    // For tests: the buttons of the shown card (null when not shown) and the artwork square.
    QPushButton* doneButton() const { return m_done; }
    QPushButton* lookUpButton() const { return m_lookUp; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* catalogPageButton() const { return m_catalogPage; }
    QPushButton* previewAudioButton() const { return m_previewAudio; }
    CatalogArtworkSquare* artworkSquare() const { return m_artwork; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QWidget* makeHeader();
    void render();
    QWidget* makeLoadingBlock();
    QWidget* makeIntroductionCard();
    QWidget* makeResultCard(const TrackInfoResult& result);
    QWidget* makeHeadingRow(const TrackInfoCard& card);
    QWidget* makeFactGrid(const TrackInfoCard& card);
    QWidget* makeLyricsSection(const TrackInfoCard& card);
    QWidget* makeActionRow(const TrackInfoCard& card);
    QWidget* makeErrorNote(const QString& message);
    QHBoxLayout* makeBadgeRow(const QStringList& texts, QWidget* parent);
    QLabel* makeBadge(const QString& text, QWidget* parent);
    void startArtwork(const std::optional<QUrl>& url);
    void cancelShowJob();

    const Song m_song;
    Lookup m_lookup;
    ArtworkFetch m_artworkFetch;
    std::optional<TrackInfoResult> m_result;
    std::optional<QString> m_errorMessage;
    bool m_isLoading = false;
    bool m_shownOnce = false;
    CancellationPtr m_showJob;
    CancellationPtr m_artworkJob;

    QScrollArea* m_scroll = nullptr;
    QPushButton* m_done = nullptr;
    QPointer<QPushButton> m_lookUp;
    QPointer<QPushButton> m_refresh;
    QPointer<QPushButton> m_catalogPage;
    QPointer<QPushButton> m_previewAudio;
    QPointer<CatalogArtworkSquare> m_artwork;
};

} // namespace kestovane
