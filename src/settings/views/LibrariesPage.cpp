#include "settings/views/LibrariesPage.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/views/Divider.h"
#include "platform/views/FolderPanel.h"
#include "platform/views/RoundedPanel.h"
#include "settings/SettingsPreferenceKeys.h"
#include "settings/SettingsWindowModel.h"
#include "settings/views/SettingsRows.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kestovane {

using namespace SettingsRows;

namespace {

const QString kAutoWatchKey = QStringLiteral("libraryAutoWatchEnabled");

void clearLayout(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Rows replaced while the page shows appear at once, not a turn later.
void addShown(QVBoxLayout* layout, QWidget* widget)
{
    layout->addWidget(widget);
    widget->show();
}

QLabel* emptyCaption(const QString& text)
{
    QLabel* label = textLabel(text, fontOf(11), NamedColor::secondaryLabel);
    label->setContentsMargins(0, 8, 0, 8);
    return label;
}

} // namespace

LibrariesPage::LibrariesPage(SettingsWindowModel& window, LibrariesPageModel& model, UserDefaults& defaults,
    ActivityReader music, ActivityReader imaging, QWidget* parent)
    : QWidget(parent)
    , m_window(window)
    , m_model(model)
    , m_defaults(defaults)
    , m_music(std::move(music))
    , m_imaging(std::move(imaging))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(cardHeader(QStringLiteral("music.note.list"), QStringLiteral("Libraries")));
    column->addWidget(makeMusicCard());
    column->addWidget(makeImagingCard());
    column->addStretch(1);
    connect(&m_window, &SettingsWindowModel::changed, this, &LibrariesPage::scheduleRefresh);
    refresh();
}

void LibrariesPage::scheduleRefresh()
{
    if (m_refreshQueued) {
        return;
    }
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        refresh();
    });
}

void LibrariesPage::refresh()
{
    const LibraryActivity music = m_music ? m_music() : LibraryActivity{};
    const LibraryActivity imaging = m_imaging ? m_imaging() : LibraryActivity{};
    fillFolders(m_musicCard, m_window.musicFolderURLs(), QStringLiteral("No music folders selected"),
        [this](const QUrl& folder) { m_model.removeMusicFolder(folder); });
    fillFolders(m_imagingCard, m_window.imagingFolderURLs(), QStringLiteral("No imaging folders selected"),
        [this](const QUrl& folder) { m_model.removeImagingFolder(folder); });
    const LibraryActionStates musicStates = LibrariesPageModel::musicActions(music);
    const LibraryActionStates imagingStates = LibrariesPageModel::imagingActions(imaging);
    fillProgress(m_musicCard, music, musicStates);
    fillProgress(m_imagingCard, imaging, imagingStates);
    applyStates(m_musicCard, musicStates);
    applyStates(m_imagingCard, imagingStates);
}

QWidget* LibrariesPage::makeCard(const QString& symbol, const QString& title, QVBoxLayout*& content)
{
    RoundedPanel* card = cardSurface(12);
    content = new QVBoxLayout(card);
    content->setContentsMargins(14, 14, 14, 14);
    content->setSpacing(12);
    content->addWidget(cardHeader(symbol, title));
    return card;
}

QWidget* LibrariesPage::makeMusicCard()
{
    QVBoxLayout* content = nullptr;
    QWidget* card = makeCard(QStringLiteral("music.note"), QStringLiteral("Music"), content);
    auto* watch = new QCheckBox(QStringLiteral("Watch library folders for new audio"));
    watch->setChecked(SettingsPreferenceKeys::boolValue(m_defaults, kAutoWatchKey));
    connect(watch, &QCheckBox::toggled, this, [this](bool on) { m_defaults.setBool(kAutoWatchKey, on); });
    m_defaults.observe(kAutoWatchKey, watch, [this, watch] {
        const QSignalBlocker blocker(watch);
        watch->setChecked(SettingsPreferenceKeys::boolValue(m_defaults, kAutoWatchKey));
    });
    content->addWidget(watch);
    content->addWidget(makeDivider(card));
    addFolderSection(content, m_musicCard, QStringLiteral("Choose a Music Folder"),
        [this](const QUrl& folder) { m_model.addMusicFolder(folder); });
    content->addWidget(makeActionRow(m_musicCard,
        {{QStringLiteral("Scan for New Songs"), [this] { m_model.scanForNewSongs(); }},
            {QStringLiteral("Rescan"), [this] { m_model.rescanMusicLibrary(); }},
            {QStringLiteral("Re-import All"), [this] { m_model.rebuildMusicLibrary(); }},
            {QStringLiteral("Clear All Song Data"), [this] { m_model.clearMusicLibrary(); }}}));
    return card;
}

QWidget* LibrariesPage::makeImagingCard()
{
    QVBoxLayout* content = nullptr;
    QWidget* card = makeCard(QStringLiteral("waveform"), QStringLiteral("Imaging Library"), content);
    addFolderSection(content, m_imagingCard, QStringLiteral("Choose an Imaging Folder"),
        [this](const QUrl& folder) { m_model.addImagingFolder(folder); });
    content->addWidget(makeActionRow(m_imagingCard,
        {{QStringLiteral("Scan for New Imaging"), [this] { m_model.scanForNewImaging(); }},
            {QStringLiteral("Rescan"), [this] { m_model.rescanImagingLibrary(); }},
            {QStringLiteral("Re-import All"), [this] { m_model.rebuildImagingLibrary(); }}}));
    return card;
}

void LibrariesPage::addFolderSection(QVBoxLayout* content, Card& card, const QString& addTitle,
    std::function<void(const QUrl&)> add)
{
    content->addWidget(folderListHeader(QStringLiteral("Folders"),
        [this, addTitle, add = std::move(add)] { chooseFolder(addTitle, add); }));
    card.folders = new QVBoxLayout;
    card.folders->setSpacing(10);
    content->addLayout(card.folders);
    content->addWidget(makeDivider(nullptr));
    // The progress block and its divider, present only while the manager works.
    card.progress = new QVBoxLayout;
    card.progress->setSpacing(6);
    content->addLayout(card.progress);
}

QWidget* LibrariesPage::makeActionRow(Card& card, const QList<std::pair<QString, std::function<void()>>>& buttons)
{
    auto* widget = new QWidget;
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 2, 0, 0);
    line->setSpacing(8);
    QList<QPushButton*> made;
    for (const auto& [title, action] : buttons) {
        auto* button = new QPushButton(title);
        connect(button, &QPushButton::clicked, this, action);
        line->addWidget(button);
        made.append(button);
    }
    card.scanForNew = made.value(0);
    card.rescan = made.value(1);
    card.reimportAll = made.value(2);
    card.clearAll = made.value(3);
    card.caption = textLabel({}, fontOf(11), NamedColor::secondaryLabel);
    line->addWidget(card.caption);
    line->addStretch(1);
    return widget;
}

void LibrariesPage::chooseFolder(const QString& title, std::function<void(const QUrl&)> add)
{
    FolderPanel::shared().chooseFolder(window(), title, [add = std::move(add)](std::optional<QUrl> folder) {
        if (folder) {
            add(*folder);
        }
    });
}

void LibrariesPage::fillFolders(Card& card, const QList<QUrl>& folders, const QString& emptyText,
    const std::function<void(const QUrl&)>& remove)
{
    clearLayout(card.folders);
    if (folders.isEmpty()) {
        addShown(card.folders, emptyCaption(emptyText));
        return;
    }
    for (const QUrl& folder : folders) {
        addShown(card.folders, folderRow(folder, remove));
    }
}

void LibrariesPage::fillProgress(Card& card, const LibraryActivity& activity, const LibraryActionStates& states)
{
    clearLayout(card.progress);
    if (!states.progressTitle) {
        return;
    }
    addShown(card.progress, percentRow(*states.progressTitle, activity.importProgress));
    auto* bar = new QProgressBar;
    bar->setRange(0, 1000);
    bar->setValue(static_cast<int>(std::clamp(activity.importProgress, 0.0, 1.0) * 1000));
    bar->setTextVisible(false);
    bar->setMaximumHeight(6);
    addShown(card.progress, bar);
    addShown(card.progress, countRow(activity.importCurrentTitle, activity.importCurrent, activity.importTotal));
    addShown(card.progress, makeDivider(nullptr));
}

void LibrariesPage::applyStates(Card& card, const LibraryActionStates& states)
{
    card.scanForNew->setEnabled(states.scanForNew);
    card.rescan->setEnabled(states.rescan);
    card.reimportAll->setEnabled(states.reimportAll);
    if (card.clearAll) {
        card.clearAll->setEnabled(states.clearAll);
    }
    card.caption->setVisible(states.countCaption.has_value());
    card.caption->setText(states.countCaption.value_or(QString()));
}

} // namespace kestovane
