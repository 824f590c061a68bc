/*
 * Builds the column of automation cards and keeps its controls and the controller's settings in
 * step. A control's change goes through write(), which edits a copy of the settings and hands it
 * back; settingsChanged then leads to followSettings(), which puts the stored values into the
 * controls without setting off another write. Playlist loading runs beside this:
 * loadSpotifyTracks() checks the settings, starts the controller's load and shows its outcome
 * through the status label and the Refresh button. Library counts are read again on the libraries'
 * signals, while the queue and log figures change only through setLogFigures().
 */
#include "shows/views/AutomationSettingsCards.h"
#include "platform/foundation/CountedNoun.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/TypeScale.h"
#include "shows/AutomationController.h"
#include "shows/AutomationSpotifyPreset.h"
#include "shows/PlayoutAutomationSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kestovane {

namespace {

constexpr int kCardSpacing = 10;
constexpr int kCardMargin = 12;
constexpr double kCardCornerRadius = 8;
constexpr double kCardOpacity = 0.72;
constexpr int kPresetRowSpacing = 6;

QLabel* secondaryCaption(const QString& text, const TextStyle& style, QWidget* parent)
{
    return TypeScale::label(text, style, namedColor(NamedColor::secondaryLabel), parent);
}

} // namespace

// The cards must be built first, since followSettings() and refreshLibraryFigures() use the
// controls without null checks. Both are called once by hand because the signals connected below
// only tell of later changes.
AutomationSettingsCards::AutomationSettingsCards(
    AutomationController& automation, MusicLibraryManager& library, ImagingManager& imaging, QWidget* parent)
    : QWidget(parent), m_automation(automation), m_library(library), m_imaging(imaging)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);
    m_column->addWidget(makeRunCard());
    m_column->addWidget(makeRulesCard());
    m_column->addWidget(makeSpotifyCard());
    m_column->addWidget(makeLibraryCard());
    followSettings();
    refreshLibraryFigures();
    connect(&m_automation, &AutomationController::settingsChanged, this, &AutomationSettingsCards::followSettings);
    connect(&m_library, &MusicLibraryManager::songsChanged, this, &AutomationSettingsCards::refreshLibraryFigures);
    connect(&m_library, &MusicLibraryManager::contentVersionChanged, this,
        &AutomationSettingsCards::refreshLibraryFigures);
    connect(&m_imaging, &ImagingManager::itemsChanged, this, &AutomationSettingsCards::refreshLibraryFigures);
}

// The card is returned without a parent, so the caller has to place it in a layout or own it.
// Adding the content to the card's layout makes the card its parent, and it is then deleted with
// the card.
QWidget* AutomationSettingsCards::automationCard(const QString& title, QWidget* content)
{
    auto* card = new RoundedPanel(namedColor(NamedColor::controlBackground, kCardOpacity), kCardCornerRadius);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(kCardMargin, kCardMargin, kCardMargin, kCardMargin);
    stack->setSpacing(kCardSpacing);
    stack->addWidget(secondaryCaption(title, TypeScale::caption.weighted(QFont::Bold), card));
    stack->addWidget(content);
    return card;
}

// The column takes over the card and deletes it when another one or null is set, so the caller
// must not delete it while it is placed here. Setting the same card again returns early; without
// that test the card would be deleted and then inserted.
void AutomationSettingsCards::setPreviewCard(QWidget* card)
{
    if (m_previewCard == card) {
        return;
    }
    if (m_previewCard != nullptr) {
        // The card holds no controls, so nothing of it is on the call stack here.
        delete m_previewCard;
        m_previewCard = nullptr;
    }
    if (card != nullptr) {
        // Index 0 is the Run card, so 1 puts this one right below it and moves Rules and the rest
        // down.
        m_column->insertWidget(1, card);
        card->show();
        m_previewCard = card;
    }
}

void AutomationSettingsCards::setLogFigures(int queuedCount, const QString& activeLogDuration)
{
    m_queued->setText(QString::number(queuedCount));
    m_activeLog->setText(activeLogDuration);
}

// The check before appending keeps an id from being listed twice, and removeAll also clears
// repeats that were already stored. The held tracks belong to the former selection. Dropping them
// also matters to loadSpotifyTracks(), which without force returns early while the controller
// still holds tracks.
void AutomationSettingsCards::writePresetSelection(const QString& rawValue, bool on)
{
    write([&](PlayoutAutomationSettings& s) {
        if (on && !s.spotifyPlaylistIDs.contains(rawValue)) {
            s.spotifyPlaylistIDs.append(rawValue);
        } else if (!on) {
            s.spotifyPlaylistIDs.removeAll(rawValue);
        }
    });
    m_automation.clearPlaylistTracks();
    setSpotifyStatus(QStringLiteral("Not loaded"));
}

// The tests run in a fixed order. Switched off wins even over force and drops the held tracks;
// held tracks end an unforced call and leave the status as it is; no links ends it with "Missing
// URL". An earlier load that brought no tracks does not count as held, so an unforced call tries
// again. On these early exits `done` runs before the method returns, otherwise from the load's
// callback.
void AutomationSettingsCards::loadSpotifyTracks(bool force, std::function<void()> done)
{
    const PlayoutAutomationSettings& settings = m_automation.settings();
    // Calling an empty std::function throws, and `done` is empty by default, hence the test. It is
    // captured by copy because the load's callback may run after this method has returned.
    const auto finish = [done] {
        if (done) {
            done();
        }
    };
    if (!settings.spotifyEnabled) {
        m_automation.clearPlaylistTracks();
        setSpotifyStatus(QStringLiteral("Off"));
        finish();
        return;
    }
    if (!force && !m_automation.playlistTracks().isEmpty()) {
        finish();
        return;
    }
    const QStringList links = settings.playlistLinks();
    if (links.isEmpty()) {
        setSpotifyStatus(QStringLiteral("Missing URL"));
        finish();
        return;
    }
    // The loading state is set before the load starts, so a callback that ran at once would have
    // the last word on the button and the status.
    setLoading(true);
    setSpotifyStatus(QStringLiteral("Loading"));
    // The tracks land in the controller even when these cards are gone.
    QPointer<AutomationSettingsCards> cards(this);
    m_automation.loadPlaylistTracks(links, [cards, finish](const QList<AutomationSpotifyTrack>& tracks) {
        if (cards != nullptr) {
            cards->setSpotifyStatus(
                tracks.isEmpty() ? QStringLiteral("No tracks") : countedNoun(tracks.size(), QStringLiteral("track"), QStringLiteral("tracks")));
            cards->setLoading(false);
        }
        // Outside the null test, so the caller hears of the end even when the cards are gone. For
        // that reason `finish` must not capture `this`.
        finish();
    });
}

// The button needs both the playlist switched on and no load running. followSettings() applies the
// same rule through m_loading, so a settings change during a load does not enable the button
// early.
void AutomationSettingsCards::setLoading(bool loading)
{
    m_loading = loading;
    m_refresh->setText(loading ? QStringLiteral("Loading") : QStringLiteral("Refresh"));
    m_refresh->setEnabled(m_automation.settings().spotifyEnabled && !loading);
}

// The text is kept beside the label because makeSpotifyCard() takes the label's first text from
// it. The label must exist before this is called.
void AutomationSettingsCards::setSpotifyStatus(const QString& status)
{
    m_spotifyStatus = status;
    m_statusLabel->setText(status);
}

QWidget* AutomationSettingsCards::makeRunCard()
{
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kCardSpacing);

    auto* fillRow = new QHBoxLayout;
    fillRow->addWidget(TypeScale::label(QStringLiteral("Fill"), TypeScale::body, content));
    m_replace = new QPushButton(QStringLiteral("Replace queued"), content);
    m_append = new QPushButton(QStringLiteral("Append"), content);
    auto* fill = new QButtonGroup(content);
    // In an exclusive group a click on the checked button leaves it checked, so one of the two
    // modes stays chosen.
    fill->setExclusive(true);
    for (auto* button : {m_replace, m_append}) {
        button->setCheckable(true);
        fill->addButton(button);
        fillRow->addWidget(button);
    }
    // `clicked` comes from the user's action and not from setChecked(), so followSettings() can
    // set both buttons without causing a write.
    connect(m_replace, &QPushButton::clicked, this,
        [this] { write([](PlayoutAutomationSettings& s) { s.appendMode = AutomationAppendMode::replaceQueued; }); });
    connect(m_append, &QPushButton::clicked, this,
        [this] { write([](PlayoutAutomationSettings& s) { s.appendMode = AutomationAppendMode::append; }); });
    stack->addLayout(fillRow);

    // The step binds only the arrows: a typed 20 is in range and is stored as 20.
    m_target = makeStepper(15, 360, 15, QStringLiteral("Build "), QStringLiteral(" min chunks"),
        [](PlayoutAutomationSettings& s, int value) { s.targetMinutes = value; });
    stack->addWidget(m_target);
    m_autoStart = new QCheckBox(QStringLiteral("Auto-start"), content);
    connect(m_autoStart, &QCheckBox::toggled, this,
        [this](bool on) { write([on](PlayoutAutomationSettings& s) { s.autoStart = on; }); });
    stack->addWidget(m_autoStart);
    // Left empty here; whatever runCardTail() callers add appears below Auto-start.
    m_runTail = new QVBoxLayout;
    m_runTail->setContentsMargins(0, 0, 0, 0);
    m_runTail->setSpacing(kCardSpacing);
    stack->addLayout(m_runTail);
    return automationCard(QStringLiteral("Run"), content);
}

QWidget* AutomationSettingsCards::makeRulesCard()
{
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kCardSpacing);
    m_artist = makeStepper(0, 240, 5, QStringLiteral("Artist "), QStringLiteral("m"),
        [](PlayoutAutomationSettings& s, int value) { s.artistSeparationMinutes = value; });
    m_title = makeStepper(0, 480, 15, QStringLiteral("Title "), QStringLiteral("m"),
        [](PlayoutAutomationSettings& s, int value) { s.titleSeparationMinutes = value; });
    // The range starts at 1, so this control cannot write a cap of zero.
    m_artistCap = makeStepper(1, 6, 1, QStringLiteral("Artist max "), QStringLiteral("/hr"),
        [](PlayoutAutomationSettings& s, int value) { s.maxArtistPerHour = value; });
    m_preferRested = new QCheckBox(QStringLiteral("Prefer rested"), content);
    connect(m_preferRested, &QCheckBox::toggled, this,
        [this](bool on) { write([on](PlayoutAutomationSettings& s) { s.preferLeastRecentlyUsed = on; }); });
    // The list type is spelled out because spin boxes and a check box share no type that could be
    // deduced.
    for (QWidget* control : std::initializer_list<QWidget*>{m_artist, m_title, m_artistCap, m_preferRested}) {
        stack->addWidget(control);
    }
    return automationCard(QStringLiteral("Rules"), content);
}

QWidget* AutomationSettingsCards::makeSpotifyCard()
{
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kCardSpacing);
    m_usePlaylist = new QCheckBox(QStringLiteral("Use playlist"), content);
    connect(m_usePlaylist, &QCheckBox::toggled, this,
        [this](bool on) { write([on](PlayoutAutomationSettings& s) { s.spotifyEnabled = on; }); });
    stack->addWidget(m_usePlaylist);

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(kPresetRowSpacing);
    const QList<AutomationSpotifyPreset> presets = fixedPresets();
    for (qsizetype i = 0; i < presets.size(); ++i) {
        // The raw value is also the box's text, and followSettings() finds a preset's state by
        // that text. A different caption would need another way to carry the id.
        const QString raw = rawValue(presets[i]);
        auto* box = new QCheckBox(raw, content);
        box->setFont(TypeScale::font(TypeScale::caption, box->font()));
        // An explicit minimum replaces the one the text asks for, so a long preset name does not
        // keep the card from getting narrow.
        box->setMinimumWidth(10);
        // With `toggled` instead of `clicked`, followSettings() would reach writePresetSelection()
        // whenever it changed a box, and that would drop the loaded tracks.
        connect(box, &QCheckBox::clicked, this, [this, raw](bool on) { writePresetSelection(raw, on); });
        // Fills two columns row by row: preset 3 goes to row 1, column 1, and preset 4 to row 2,
        // column 0.
        grid->addWidget(box, int(i / 2), int(i % 2), Qt::AlignLeft);
        m_presets.append(box);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    stack->addLayout(grid);

    m_customLinks = new QLineEdit(content);
    m_customLinks->setPlaceholderText(QStringLiteral("Custom playlist URLs"));
    // `textEdited` is not sent for setText(), so filling the field from the settings writes
    // nothing back.
    connect(m_customLinks, &QLineEdit::textEdited, this,
        [this](const QString& text) { write([&text](PlayoutAutomationSettings& s) { s.spotifyCustomURLs = text; }); });
    stack->addWidget(m_customLinks);

    auto* row = new QHBoxLayout;
    m_refresh = new QPushButton(QStringLiteral("Refresh"), content);
    connect(m_refresh, &QPushButton::clicked, this, [this] { loadSpotifyTracks(true); });
    row->addWidget(m_refresh);
    row->addStretch(1);
    m_statusLabel = secondaryCaption(m_spotifyStatus, TypeScale::caption, content);
    row->addWidget(m_statusLabel);
    stack->addLayout(row);
    return automationCard(QStringLiteral("Spotify"), content);
}

QWidget* AutomationSettingsCards::makeLibraryCard()
{
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kCardSpacing);
    m_music = addFigureRow(stack, QStringLiteral("Music"));
    m_imagingCount = addFigureRow(stack, QStringLiteral("Imaging"));
    m_queued = addFigureRow(stack, QStringLiteral("Queued"));
    m_activeLog = addFigureRow(stack, QStringLiteral("Active log"));
    // Needs the Queued and Active log rows above. The Music and Imaging rows stay blank until the
    // constructor calls refreshLibraryFigures().
    setLogFigures(0, QStringLiteral("0m"));
    return automationCard(QStringLiteral("Library"), content);
}

// The `write` parameter hides the method of that name, hence `this->write` in the lambda. The
// lambda holds the setter by copy, since it outlives this call. A number being typed is stored on
// the way: changing Build from 90 to 150 by keyboard first writes 15, which is already in range.
QSpinBox* AutomationSettingsCards::makeStepper(int minimum, int maximum, int step, const QString& prefix,
    const QString& suffix, std::function<void(PlayoutAutomationSettings&, int)> write)
{
    auto* stepper = new QSpinBox(this);
    stepper->setRange(minimum, maximum);
    stepper->setSingleStep(step);
    stepper->setPrefix(prefix);
    stepper->setSuffix(suffix);
    stepper->setWrapping(false);
    connect(stepper, &QSpinBox::valueChanged, this, [this, write](int value) {
        this->write([&](PlayoutAutomationSettings& s) { write(s, value); });
    });
    return stepper;
}

// The labels start with the cards widget as parent and move to the widget that owns `column` once
// the row is added to it. The returned value label belongs to that widget; callers only set its
// text.
QLabel* AutomationSettingsCards::addFigureRow(QVBoxLayout* column, const QString& label)
{
    auto* row = new QHBoxLayout;
    row->addWidget(secondaryCaption(label, TypeScale::caption, this), 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto* value = TypeScale::label(QString(), TypeScale::caption.weighted(QFont::DemiBold).digits(), this);
    row->addWidget(value, 0, Qt::AlignVCenter);
    column->addLayout(row);
    return value;
}

// Starts from the full current settings, so fields the change does not touch keep their values.
// The change runs before this returns, which is why callers may capture locals by reference.
void AutomationSettingsCards::write(const std::function<void(PlayoutAutomationSettings&)>& change)
{
    PlayoutAutomationSettings next = m_automation.settings();
    change(next);
    m_automation.setSettings(next);
}

void AutomationSettingsCards::followSettings()
{
    const PlayoutAutomationSettings& s = m_automation.settings();
    // These controls report programmatic changes too, so unblocked they would call write() while
    // the settings are still being shown. The blockers hold to the end of the method. Because of
    // them a stored value outside a stepper's range is shown at the limit but not written: a
    // target of 400 shows 360 and stays 400.
    const QSignalBlocker blockers[] = {QSignalBlocker(m_target), QSignalBlocker(m_autoStart),
        QSignalBlocker(m_artist), QSignalBlocker(m_title), QSignalBlocker(m_artistCap),
        QSignalBlocker(m_preferRested), QSignalBlocker(m_usePlaylist)};
    // The group refuses to uncheck its checked button, so in a change to Append this line does
    // nothing and the next one, by checking Append, releases it.
    m_replace->setChecked(s.appendMode == AutomationAppendMode::replaceQueued);
    m_append->setChecked(s.appendMode == AutomationAppendMode::append);
    m_target->setValue(s.targetMinutes);
    m_autoStart->setChecked(s.autoStart);
    m_artist->setValue(s.artistSeparationMinutes);
    m_title->setValue(s.titleSeparationMinutes);
    m_artistCap->setValue(s.maxArtistPerHour);
    m_preferRested->setChecked(s.preferLeastRecentlyUsed);
    m_usePlaylist->setChecked(s.spotifyEnabled);
    for (QCheckBox* box : m_presets) {
        box->setChecked(s.spotifyPlaylistIDs.contains(box->text()));
        box->setEnabled(s.spotifyEnabled);
    }
    // While the user types, the field already equals the stored text. Setting it again would send
    // the cursor to the end, which would spoil typing in the middle of a link.
    if (m_customLinks->text() != s.spotifyCustomURLs) {
        m_customLinks->setText(s.spotifyCustomURLs);
    }
    m_customLinks->setEnabled(s.spotifyEnabled);
    m_refresh->setEnabled(s.spotifyEnabled && !m_loading);
}

// Both counts are read afresh whichever library changed, so one slot serves all three signals.
void AutomationSettingsCards::refreshLibraryFigures()
{
    m_music->setText(QString::number(m_library.songs().size()));
    m_imagingCount->setText(QString::number(m_imaging.items().size()));
}

} // namespace kestovane
