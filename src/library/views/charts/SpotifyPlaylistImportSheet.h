#pragma once

#include "library/charts/MusicChartStore.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestovane {

// "Add Spotify Playlist": the operator pastes the link of a public playlist and the store reads
// and saves it. While it adds, the field and both buttons are disabled; a failure shows the
// store's message in red under the field and leaves the link as typed, to correct and send again;
// a success tells `onAdded` the playlist's id, then closes. The attempt belongs to the store, not
// to the sheet: a sheet closed meanwhile still has `onAdded` told. Main thread only.
class SpotifyPlaylistImportSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 430;
    static constexpr int kHeight = 210;

    using AddedCallback = std::function<void(const QString& playlistID)>;

    SpotifyPlaylistImportSheet(MusicChartStore& store, std::optional<QString> accessToken, AddedCallback onAdded,
        QWidget* parent = nullptr);

    // Sends the link, trimmed, unless an attempt runs or nothing is left after trimming.
    void addPlaylist();

    QLineEdit* linkField() const { return m_link; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* errorLine() const { return m_error; }
    bool isAdding() const { return m_isAdding; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setAdding(bool adding);
    void syncControls();

    QPointer<MusicChartStore> m_store;
    std::optional<QString> m_accessToken;
    AddedCallback m_onAdded;
    QLineEdit* m_link = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_add = nullptr;
    bool m_isAdding = false;
};

} // namespace kestovane
