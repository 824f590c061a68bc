/*
 * Lays out the display preferences in two cards, one for layout and one for accent colours, with
 * each control tied to a key in the user defaults. The shared row helpers are given the defaults
 * and a key; the log side row is wired by hand here. Its buttons write the side to the defaults,
 * and an observer on the same key calls showLogSide, so the buttons follow the stored value
 * whichever code changed it.
 */
#include "settings/views/DisplayPage.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/views/Divider.h"
#include "platform/views/RoundedPanel.h"
#include "settings/SettingsPreferenceKeys.h"
#include "settings/views/SettingsRows.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

using namespace SettingsRows;

namespace {

// The write, the observer and the read all use this one key, so they can't drift apart.
const QString kLogSideKey = QStringLiteral("appearancePlayoutLogSide");

QPushButton* segment(const QString& title)
{
    auto* button = new QPushButton(title);
    button->setCheckable(true);
    button->setFont(fontOf(12));
    button->setMinimumWidth(64);
    // The chosen side in the accent colour, so it reads at a glance on the dark panel.
    button->setStyleSheet(QStringLiteral("QPushButton:checked { background: %1; color: white; border: none; padding: 4px; }")
                              .arg(namedColor(NamedColor::accent).name()));
    return button;
}

} // namespace

DisplayPage::DisplayPage(UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
{
    QVBoxLayout* column = pageColumn(this);
    column->addWidget(cardHeader(QStringLiteral("paintbrush"), QStringLiteral("Display")));
    column->addWidget(makeLayoutCard());
    column->addWidget(cardHeader(QStringLiteral("paintpalette"), QStringLiteral("Accent Colors")));
    column->addWidget(makeColorsCard());
    column->addStretch(1);
}

// card() returns the surface to place on the page and hands back, through content, the column that
// the rows go into.
QWidget* DisplayPage::makeLayoutCard()
{
    QVBoxLayout* content = nullptr;
    QWidget* surface = card(content);
    content->addWidget(checkboxToggle(m_defaults, QStringLiteral("appearanceShowWaveform"),
        QStringLiteral("Show waveform for currently playing track")));
    content->addWidget(makeDivider(nullptr));
    content->addWidget(makeLogSideRow());
    content->addWidget(makeDivider(nullptr));
    content->addWidget(appearanceSliderRow(m_defaults, QStringLiteral("appearanceMusicLibraryRowWidth"),
        QStringLiteral("Music library row width")));
    content->addWidget(makeDivider(nullptr));
    content->addWidget(appearanceSliderRow(m_defaults, QStringLiteral("appearanceImagingLibraryRowWidth"),
        QStringLiteral("Imaging library row width")));
    return surface;
}

QWidget* DisplayPage::makeLogSideRow()
{
    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(textLabel(QStringLiteral("Playout log side"), fontOf(13), NamedColor::primaryLabel));
    row->addStretch(1);
    m_left = segment(QStringLiteral("Left"));
    m_right = segment(QStringLiteral("Right"));
    // The group makes the two buttons exclusive: checking one unchecks the other, and a click on
    // the checked one can't clear it. The row widget owns the group, so they go together.
    auto* group = new QButtonGroup(widget);
    group->setExclusive(true);
    group->addButton(m_left);
    group->addButton(m_right);
    row->addWidget(m_left);
    row->addWidget(m_right);
    // clicked comes from user action and not from setChecked, so showLogSide can set the buttons
    // without writing the value back.
    connect(m_left, &QAbstractButton::clicked, this, [this] { m_defaults.setString(kLogSideKey, QStringLiteral("left")); });
    connect(m_right, &QAbstractButton::clicked, this, [this] { m_defaults.setString(kLogSideKey, QStringLiteral("right")); });
    m_defaults.observe(kLogSideKey, this, [this] { showLogSide(); });
    // Sets the first state directly, so that the row is right before any change of the key is
    // observed.
    showLogSide();
    return widget;
}

void DisplayPage::showLogSide()
{
    // Anything but "right" puts the log on the left, as the studio reads it.
    const bool right = SettingsPreferenceKeys::stringValue(m_defaults, kLogSideKey) == QStringLiteral("right");
    // The order works in both directions. Going to the right, checking it unchecks the left. Going
    // to the left, an exclusive group ignores the request to uncheck its checked button, and it is
    // the next line, checking the left, that clears the right.
    m_right->setChecked(right);
    m_left->setChecked(!right);
}

QWidget* DisplayPage::makeColorsCard()
{
    QVBoxLayout* content = nullptr;
    QWidget* surface = card(content);
    // Each entry gives a row's label, the defaults key it edits and the colour passed as its
    // default. The texts are read as Latin-1, so plain ASCII is fine here but UTF-8 beyond it
    // would be misread.
    const struct {
        const char* title;
        const char* key;
        const char* defaultHex;
    } rows[] = {
        {"Waveform / progress", "appearanceWaveformColorHex", "#0A84FF"},
        {"Preview badges", "appearancePreviewBadgeColorHex", "#0A84FF"},
        {"Current track highlight", "appearanceCurrentTrackColorHex", "#0A84FF"},
        {"Segue accent", "appearanceSegueAccentColorHex", "#FF9F0A"},
    };
    for (const auto& row : rows) {
        // A divider goes in only when something is already above, so it separates rows and never
        // leads or ends the list: four rows get three dividers.
        if (content->count() > 0) {
            content->addWidget(makeDivider(nullptr));
        }
        content->addWidget(appearanceColorRow(m_defaults, QString::fromLatin1(row.key), QString::fromLatin1(row.title),
            QString::fromLatin1(row.defaultHex)));
    }
    return surface;
}

} // namespace kestovane
