/*
 * A fixed-size dialog that takes a playlist link, hands it to the chart store and waits for the
 * outcome. While a request runs, m_isAdding locks the field and both buttons and blocks Escape and
 * a second request. Success reports the new record's id to the caller and closes the sheet;
 * failure shows a message and unlocks the controls for another try. syncControls derives the state
 * of the controls from m_isAdding and the link text.
 */
#include "library/views/charts/SpotifyPlaylistImportSheet.h"

#include "library/charts/PublicPlaylistFetch.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SheetChrome.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

SpotifyPlaylistImportSheet::SpotifyPlaylistImportSheet(
    MusicChartStore& store, std::optional<QString> accessToken, AddedCallback onAdded, QWidget* parent)
    : QDialog(parent)
    , m_store(&store)
    , m_accessToken(std::move(accessToken))
    , m_onAdded(std::move(onAdded))
{
    setWindowTitle(QStringLiteral("Add Spotify Playlist"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);
    applySheetPalette(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(SymbolIcons::pixmap(QStringLiteral("music.note.list"), QSize(22, 22), namedColor(NamedColor::accent), devicePixelRatioF()));
    header->addWidget(symbol);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->addWidget(TypeScale::label(QStringLiteral("Add Spotify Playlist"), TypeScale::headline, this));
    QLabel* hint = TypeScale::secondaryLabel(QStringLiteral("Paste a public playlist link."), TypeScale::caption, this);
    hint->setWordWrap(false);
    titles->addWidget(hint);
    header->addLayout(titles);
    header->addStretch(1);
    column->addLayout(header);

    m_link = new QLineEdit(this);
    m_link->setPlaceholderText(playlistPageURL(QString()).toString() + QStringLiteral("..."));
    // Each edit checks again whether there is something to add.
    connect(m_link, &QLineEdit::textChanged, this, &SpotifyPlaylistImportSheet::syncControls);
    connect(m_link, &QLineEdit::returnPressed, this, &SpotifyPlaylistImportSheet::addPlaylist);
    column->addWidget(m_link);

    m_error = TypeScale::label(QString(), TypeScale::caption, namedColor(NamedColor::red), this);
    m_error->setWordWrap(true);
    // The sheet cannot grow, so a long message is held to two lines to keep the buttons in place.
    // With a line spacing of 14 the limit is 30.
    m_error->setMaximumHeight(2 * m_error->fontMetrics().lineSpacing() + 2);
    m_error->hide();
    column->addWidget(m_error);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Otherwise Cancel would become the default button while it has the focus, and Return would
    // close the sheet instead of adding.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_add = new QPushButton(this);
    m_add->setDefault(true);
    connect(m_add, &QPushButton::clicked, this, &SpotifyPlaylistImportSheet::addPlaylist);
    buttons->addWidget(m_add);
    column->addLayout(buttons);
    // Gives Add its first text and icon and disables it while the field is empty. It needs the
    // field and both buttons to exist, hence its place at the end.
    syncControls();
}

// Puts the cursor in the link field. The queued call has the field as its context, so Qt drops it
// if the sheet is destroyed first.
void SpotifyPlaylistImportSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Not during the first layout: on the next turn of the event loop.
    QMetaObject::invokeMethod(m_link, [link = m_link] { link->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

void SpotifyPlaylistImportSheet::keyPressEvent(QKeyEvent* event)
{
    // Return in the field also reaches the default button; the add action's own guard keeps it to
    // one request. Escape cancels only while nothing runs.
    if (event->key() == Qt::Key_Escape && m_isAdding) {
        // Accepting the event stops it here, so neither QDialog's reject nor a parent widget acts
        // on the key.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SpotifyPlaylistImportSheet::addPlaylist()
{
    const QString link = m_link->text().trimmed();
    // Return can arrive both from the field and through the default button; the second call finds
    // m_isAdding set and ends here. A link of nothing but spaces counts as empty.
    if (m_isAdding || link.isEmpty() || !m_store) {
        return;
    }
    // Set before the request starts, so that even an outcome delivered at once finds the state it
    // has to clear.
    setAdding(true);
    m_error->clear();
    m_error->hide();
    // The outcome may come after the sheet is gone. The guarded pointer is then null and the parts
    // that touch the sheet are skipped.
    QPointer<SpotifyPlaylistImportSheet> self(this);
    m_store->addPlaylist(link, m_accessToken, [self, onAdded = m_onAdded](const MusicChartStore::AddOutcome& outcome) {
        if (const auto* record = std::get_if<SpotifyPlaylistRecord>(&outcome)) {
            // The callback was copied into the lambda, so the caller hears of the new playlist
            // even when the sheet no longer exists.
            if (onAdded) {
                onAdded(record->id);
            }
            if (self) {
                self->accept();
                self->setAdding(false);
            }
            return;
        }
        if (self) {
            // The link stays in the field, so it can be corrected and sent again.
            self->m_error->setText(message(std::get<SpotifyPlaylistImportError>(outcome)));
            self->m_error->show();
            self->setAdding(false);
        }
    });
}

// The flag is changed through here, so the controls are brought into line with it each time.
void SpotifyPlaylistImportSheet::setAdding(bool adding)
{
    m_isAdding = adding;
    syncControls();
}

void SpotifyPlaylistImportSheet::syncControls()
{
    m_link->setEnabled(!m_isAdding);
    m_cancel->setEnabled(!m_isAdding);
    m_add->setText(m_isAdding ? QStringLiteral("Adding") : QStringLiteral("Add"));
    m_add->setIcon(SymbolIcons::icon(m_isAdding ? QStringLiteral("arrow.triangle.2.circlepath") : QStringLiteral("plus"),
        namedColor(NamedColor::primaryLabel)));
    // Applies the same trimmed test as addPlaylist, so the button is not offered for a link that
    // would be ignored.
    m_add->setEnabled(!m_isAdding && !m_link->text().trimmed().isEmpty());
}

} // namespace kestovane
