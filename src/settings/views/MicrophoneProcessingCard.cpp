/*
 * Builds the card for foldback, ducking and the input reset, and repaints it from the settings,
 * the presenter's rules and the service's talkover state. Controls write to the settings, and the
 * change signals of the switches, the foldback device and the talkover state all end in one
 * refresh. Strength and fade time are different: each signals only its own slider. The sliders and
 * rows must exist before the connections and the first refresh, because both use their pointers.
 */
#include "settings/views/MicrophoneProcessingCard.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "settings/MicrophoneCardsPresenter.h"
#include "settings/views/AudioDevicePicker.h"
#include "settings/views/LevelSliderRow.h"
#include "settings/views/SettingsCard.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

namespace {

// The foldback and ducking labels share this width so that the controls after them line up.
constexpr int kProcessingLabelWidth = 90;

} // namespace

// Keeps references to the presenter and the service, which must outlive the card; the engine is
// only passed on to the foldback picker.
MicrophoneProcessingCard::MicrophoneProcessingCard(MicrophoneCardsPresenter& presenter, MicrophoneService& service,
    AudioEngine& engine, QWidget* parent)
    : QWidget(parent)
    , m_presenter(presenter)
    , m_service(service)
{
    AudioSettings* settings = &presenter.settings();
    // The getter and setter go directly to the settings, so the card holds no strength value. The
    // tint ignores its argument, so the colour is the same at every strength.
    m_strength = LevelSliderRow::level(
        QStringLiteral("Strength"), [settings] { return settings->micDuckingStrength(); },
        [settings](double strength) { settings->setMicDuckingStrength(strength); }, MicrophoneCardsPresenter::kStrengthGrid,
        [](double) { return namedColor(NamedColor::orange); }, QStringLiteral(" dB"));
    m_strengthBlock = SettingsCard::captionedBlock(m_strength, QStringLiteral("Music reduction while the mic is live."), 100);
    m_fade = LevelSliderRow::fade(
        QStringLiteral("Fade Time"), [settings] { return settings->micDuckingFade(); },
        [settings](double seconds) { settings->setMicDuckingFade(seconds); }, MicrophoneCardsPresenter::kFadeGrid);
    m_fadeBlock = SettingsCard::captionedBlock(m_fade, QStringLiteral("Ducking fade time."), 80);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The list order is the order on screen. A braced list is evaluated left to right, so the row
    // builders also run in that order, after both slider blocks have been made.
    const QList<QWidget*> rows{makeFoldbackRow(engine), makeDuckingRow(), m_strengthBlock, m_fadeBlock, makeResetRow()};
    for (QWidget* row : rows) {
        // A divider goes before every row but the first, so these five rows get four dividers and
        // none at either end. Comparing pointers works because each row is a separate widget.
        if (row != rows.first()) {
            column->addWidget(makeDivider(nullptr));
        }
        column->addWidget(row);
    }
    connect(&service, &MicrophoneService::isTalkoverActiveChanged, this, &MicrophoneProcessingCard::refresh);
    for (auto signal : {&AudioSettings::inputEnabledChanged, &AudioSettings::inputMonitorEnabledChanged,
             &AudioSettings::inputMonitorDeviceUIDChanged, &AudioSettings::micDuckingEnabledChanged}) {
        connect(settings, signal, this, &MicrophoneProcessingCard::refresh);
    }
    // A drag changes its value many times, and these direct connections keep that from repainting
    // the whole card.
    connect(settings, &AudioSettings::micDuckingStrengthChanged, m_strength, &LevelSliderRow::refresh);
    connect(settings, &AudioSettings::micDuckingFadeChanged, m_fade, &LevelSliderRow::refresh);
    refresh();
}

QWidget* MicrophoneProcessingCard::makeFoldbackRow(AudioEngine& engine)
{
    AudioSettings* settings = &m_presenter.settings();
    QHBoxLayout* layout = nullptr;
    m_foldbackRow = SettingsCard::row(12, layout);
    layout->addWidget(SettingsCard::rowLabel(QStringLiteral("ear"), QStringLiteral("Foldback"), kProcessingLabelWidth));
    m_foldbackToggle = new QCheckBox(QStringLiteral("Enable"));
    // The visible text is "Enable" on both switches of this card, so the accessible name is what
    // tells them apart for a screen reader.
    m_foldbackToggle->setAccessibleName(QStringLiteral("Foldback"));
    connect(m_foldbackToggle, &QCheckBox::toggled, this, [settings](bool on) { settings->setInputMonitorEnabled(on); });
    layout->addWidget(m_foldbackToggle);
    // This picker lists outputs, unlike the one for the microphone itself, because foldback is
    // played to a device.
    m_foldbackPicker = new AudioDevicePicker(engine, AudioDevicePicker::Direction::output,
        [settings] { return settings->inputMonitorDeviceUID(); },
        [settings](const QString& uid) { settings->setInputMonitorDeviceUID(uid); });
    m_foldbackPicker->setAccessibleName(QStringLiteral("Foldback device"));
    layout->addWidget(m_foldbackPicker, 1);
    return m_foldbackRow;
}

QWidget* MicrophoneProcessingCard::makeDuckingRow()
{
    AudioSettings* settings = &m_presenter.settings();
    QHBoxLayout* layout = nullptr;
    m_duckingRow = SettingsCard::row(8, layout);
    layout->addWidget(SettingsCard::rowLabel(QStringLiteral("arrow.down.circle"), QStringLiteral("Ducking"), kProcessingLabelWidth));
    m_duckingToggle = new QCheckBox(QStringLiteral("Enable"));
    m_duckingToggle->setAccessibleName(QStringLiteral("Ducking"));
    connect(m_duckingToggle, &QCheckBox::toggled, this, [settings](bool on) { settings->setMicDuckingEnabled(on); });
    layout->addWidget(m_duckingToggle);
    layout->addStretch(1);
    // Starts empty, so the first refresh finds a different word and sets both the text and the
    // colour.
    m_talkoverWord = TypeScale::label(QString(), TypeScale::caption.weighted(QFont::DemiBold), nullptr);
    layout->addWidget(m_talkoverWord);
    return m_duckingRow;
}

// The row is not kept in a member and refresh never disables it, so the reset stays available
// while the input is off.
QWidget* MicrophoneProcessingCard::makeResetRow()
{
    QHBoxLayout* layout = nullptr;
    QWidget* row = SettingsCard::row(8, layout);
    layout->addStretch(1);
    m_reset = SettingsCard::smallButton(QStringLiteral("Reset Input Settings"));
    MicrophoneCardsPresenter* presenter = &m_presenter;
    // The reset goes through the presenter; the card learns of the result only from the settings'
    // change signals.
    connect(m_reset, &QPushButton::clicked, this, [presenter] { presenter->resetInputSettings(); });
    layout->addWidget(m_reset);
    return row;
}

// Takes the enabled states from the presenter and the values from the settings, so the rules for
// what depends on what are not repeated here.
void MicrophoneProcessingCard::refresh()
{
    const AudioSettings& settings = m_presenter.settings();
    m_foldbackRow->setEnabled(m_presenter.foldbackRowEnabled());
    SettingsCard::showChecked(m_foldbackToggle, settings.inputMonitorEnabled(), QStringLiteral("Enable"));
    // The picker has a condition of its own besides the row's. Qt treats it as enabled only when
    // both allow it.
    m_foldbackPicker->setEnabled(m_presenter.foldbackDevicePickerEnabled());
    m_foldbackPicker->refresh();
    m_duckingRow->setEnabled(m_presenter.duckingRowEnabled());
    SettingsCard::showChecked(m_duckingToggle, settings.micDuckingEnabled(), QStringLiteral("Enable"));
    const bool talkover = m_service.isTalkoverActive();
    const QString word = MicrophoneCardsPresenter::talkoverWord(talkover);
    // Word and colour both follow from the same talkover flag, so comparing the word is enough to
    // decide whether either needs updating.
    if (m_talkoverWord->text() != word) {
        m_talkoverWord->setText(word);
        TypeScale::setTextColor(m_talkoverWord, namedColor(MicrophoneCardsPresenter::talkoverColor(talkover)));
    }
    // One flag covers both blocks, so strength and fade time are always enabled or disabled
    // together.
    const bool sliders = m_presenter.duckingSlidersEnabled();
    m_strengthBlock->setEnabled(sliders);
    m_fadeBlock->setEnabled(sliders);
    m_strength->refresh();
    m_fade->refresh();
}

} // namespace kestovane
