/*
 * Ties the double-show controls to AudioSettings in both directions. A control writes through a
 * setter, and the settings' change signals lead back to refresh, which reads the values again and
 * asks the presenter what to enable or show. Gain changes take a shorter way and refresh only
 * their own slider row. The handlers keep plain pointers to the settings and the presenter, so
 * both must outlive the card.
 */
#include "settings/views/MicrophoneChannelsCard.h"

#include "audio/AudioSettings.h"
#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "settings/MicrophoneCardsPresenter.h"
#include "settings/views/AudioDevicePicker.h"
#include "settings/views/BufferSizePicker.h"
#include "settings/views/LevelSliderRow.h"
#include "settings/views/SettingsCard.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

namespace {

constexpr int kStripSpacing = 12;
// All four rows share this label width, which lines up their first controls in one column.
constexpr int kTitleWidth = 118;
// The buffer picker keeps this width, leaving the rest of the Mic 2 row to the device picker.
constexpr int kBufferWidth = 150;

} // namespace

// The rows come first, because building them sets the member pointers that the connections and the
// closing refresh use.
MicrophoneChannelsCard::MicrophoneChannelsCard(MicrophoneCardsPresenter& presenter, AudioEngine& engine, QWidget* parent)
    : QWidget(parent)
    , m_presenter(presenter)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(makeDoubleShowRow());
    // One container for the strips and their dividers, so that refresh can show or hide them with
    // a single call.
    m_strips = new QWidget;
    auto* strips = new QVBoxLayout(m_strips);
    strips->setContentsMargins(0, 0, 0, 0);
    strips->setSpacing(12);
    // A braced list is evaluated from left to right, so the strips are created in the order they
    // are shown. Each gets a divider above it, the first one separating Mic 1 from the Double Show
    // row.
    for (QWidget* strip : {makeMic1Strip(), makeMic2Strip(engine), makeMic2MixStrip()}) {
        strips->addWidget(makeDivider(nullptr));
        strips->addWidget(strip);
    }
    column->addWidget(m_strips);
    AudioSettings& settings = presenter.settings();
    // The list compiles only while all these signals share one member-pointer type; a signal with
    // other parameters needs a connect of its own.
    for (auto signal : {&AudioSettings::doubleShowEnabledChanged, &AudioSettings::inputEnabledChanged,
             &AudioSettings::secondInputEnabledChanged, &AudioSettings::inputMutedChanged, &AudioSettings::secondInputMutedChanged,
             &AudioSettings::secondInputDeviceUIDChanged, &AudioSettings::secondInputBufferSizeChanged}) {
        connect(&settings, signal, this, &MicrophoneChannelsCard::refresh);
    }
    // Gain has its own connections, so dragging a slider redraws one row and not the whole card.
    // The level pointers were set while the strips were built above.
    connect(&settings, &AudioSettings::inputGainDBChanged, m_mic1Level, &LevelSliderRow::refresh);
    connect(&settings, &AudioSettings::secondInputGainDBChanged, m_mic2Level, &LevelSliderRow::refresh);
    // Nothing has been signalled yet, so the first state has to be read explicitly.
    refresh();
}

// The lambdas copy the two local pointers, and passing `this` as context ends the connections when
// the card is destroyed.
QWidget* MicrophoneChannelsCard::makeDoubleShowRow()
{
    AudioSettings* settings = &m_presenter.settings();
    MicrophoneCardsPresenter* presenter = &m_presenter;
    // Filled in by SettingsCard::row, and not usable before that call.
    QHBoxLayout* layout = nullptr;
    QWidget* row = SettingsCard::row(kStripSpacing, layout);
    layout->addWidget(SettingsCard::rowLabel(QStringLiteral("person.2.wave.2"), QStringLiteral("Double Show"), kTitleWidth));
    m_doubleShow = SettingsCard::stateCheckBox(QStringLiteral("Double Show"));
    connect(m_doubleShow, &QCheckBox::toggled, this, [settings](bool on) { settings->setDoubleShowEnabled(on); });
    layout->addWidget(m_doubleShow);
    layout->addStretch(1);
    m_muteAll = SettingsCard::smallButton(QStringLiteral("Mute All"));
    // Mute All and Unmute All go through the presenter, which also tells refresh when each is
    // enabled; the other controls write to the settings directly.
    connect(m_muteAll, &QPushButton::clicked, this, [presenter] { presenter->muteAllMicrophones(); });
    layout->addWidget(m_muteAll);
    m_unmuteAll = SettingsCard::smallButton(QStringLiteral("Unmute All"), true);
    connect(m_unmuteAll, &QPushButton::clicked, this, [presenter] { presenter->unmuteAllMicrophones(); });
    layout->addWidget(m_unmuteAll);
    return row;
}

// Yields two widgets: the return value is the captioned block, which refresh enables or disables,
// and `level` receives the slider row inside it, which is refreshed when the gain changes.
QWidget* MicrophoneChannelsCard::makeLevelBlock(bool second, LevelSliderRow*& level)
{
    AudioSettings* settings = &m_presenter.settings();
    // `second` is copied into both lambdas, so each row stays bound to its microphone: false reads
    // and writes the Mic 1 gain, true that of Mic 2.
    LevelSliderRow::Read read = [settings, second] { return second ? settings->secondInputGainDB() : settings->inputGainDB(); };
    LevelSliderRow::Write write = [settings, second](double gain) {
        second ? settings->setSecondInputGainDB(gain) : settings->setInputGainDB(gain);
    };
    // The tint is a function of the gain and not a fixed colour, so it can follow the slider. Both
    // microphones use the same grid.
    level = LevelSliderRow::level(QStringLiteral("Level"), std::move(read), std::move(write), MicrophoneCardsPresenter::kGainGrid,
        [](double gain) { return namedColor(MicrophoneCardsPresenter::gainTint(gain)); }, QStringLiteral(" dB"));
    return SettingsCard::captionedBlock(level, second ? QStringLiteral("Mic 2 input level.") : QStringLiteral("Mic 1 input level."), 100);
}

// Holds all Mic 1 controls in one row; the level block takes the spare width. Unlike Mic 2, there
// is no device or buffer choice here.
QWidget* MicrophoneChannelsCard::makeMic1Strip()
{
    AudioSettings* settings = &m_presenter.settings();
    QHBoxLayout* layout = nullptr;
    QWidget* strip = SettingsCard::row(kStripSpacing, layout);
    layout->addWidget(SettingsCard::rowLabel(QStringLiteral("mic.fill"), QStringLiteral("Mic 1"), kTitleWidth));
    m_mic1On = SettingsCard::stateCheckBox(QStringLiteral("Mic 1"));
    connect(m_mic1On, &QCheckBox::toggled, this, [settings](bool on) { settings->setInputEnabled(on); });
    layout->addWidget(m_mic1On);
    m_mic1Muted = SettingsCard::stateCheckBox(QStringLiteral("Mic 1 muted"));
    connect(m_mic1Muted, &QCheckBox::toggled, this, [settings](bool muted) { settings->setInputMuted(muted); });
    layout->addWidget(m_mic1Muted);
    // Also sets m_mic1Level, which the constructor connects to the gain signal.
    m_mic1LevelBlock = makeLevelBlock(false, m_mic1Level);
    layout->addWidget(m_mic1LevelBlock, 1);
    return strip;
}

// The engine is only passed on to the device picker; the card keeps no reference to it. Both
// pickers get a read and a write function, so refresh merely has to tell them to read again.
QWidget* MicrophoneChannelsCard::makeMic2Strip(AudioEngine& engine)
{
    AudioSettings* settings = &m_presenter.settings();
    QHBoxLayout* layout = nullptr;
    QWidget* strip = SettingsCard::row(kStripSpacing, layout);
    layout->addWidget(SettingsCard::rowLabel(QStringLiteral("mic.badge.plus"), QStringLiteral("Mic 2"), kTitleWidth));
    m_mic2On = SettingsCard::stateCheckBox(QStringLiteral("Mic 2"));
    connect(m_mic2On, &QCheckBox::toggled, this, [settings](bool on) { settings->setSecondInputEnabled(on); });
    layout->addWidget(m_mic2On);
    m_mic2Device = new AudioDevicePicker(engine, AudioDevicePicker::Direction::input,
        [settings] { return settings->secondInputDeviceUID(); },
        [settings](const QString& uid) { settings->setSecondInputDeviceUID(uid); });
    // Gives screen readers a name for the picker, as the row label says only "Mic 2".
    m_mic2Device->setAccessibleName(QStringLiteral("Mic 2 device"));
    layout->addWidget(m_mic2Device, 1);
    m_mic2Buffer = new BufferSizePicker([settings] { return settings->secondInputBufferSize(); },
        [settings](AudioInputBufferSize size) { settings->setSecondInputBufferSize(size); });
    m_mic2Buffer->setFixedWidth(kBufferWidth);
    layout->addWidget(m_mic2Buffer);
    return strip;
}

// Carries the mute box and level of Mic 2, apart from its on switch and device. Refresh enables
// these two under one condition.
QWidget* MicrophoneChannelsCard::makeMic2MixStrip()
{
    AudioSettings* settings = &m_presenter.settings();
    QHBoxLayout* layout = nullptr;
    QWidget* strip = SettingsCard::row(kStripSpacing, layout);
    layout->addWidget(SettingsCard::rowLabel(QStringLiteral("slider.horizontal.3"), QStringLiteral("Mic 2 Mix"), kTitleWidth));
    m_mic2Muted = SettingsCard::stateCheckBox(QStringLiteral("Mic 2 muted"));
    connect(m_mic2Muted, &QCheckBox::toggled, this, [settings](bool muted) { settings->setSecondInputMuted(muted); });
    layout->addWidget(m_mic2Muted);
    m_mic2LevelBlock = makeLevelBlock(true, m_mic2Level);
    layout->addWidget(m_mic2LevelBlock, 1);
    return strip;
}

// Rereads everything whichever signal arrived, so it can be called at any time and repeated
// without harm.
void MicrophoneChannelsCard::refresh()
{
    const AudioSettings& settings = m_presenter.settings();
    SettingsCard::showChecked(m_doubleShow, settings.doubleShowEnabled(), MicrophoneCardsPresenter::onOffTitle(settings.doubleShowEnabled()));
    m_muteAll->setEnabled(m_presenter.muteAllEnabled());
    m_unmuteAll->setEnabled(m_presenter.unmuteAllEnabled());
    // Hidden strips are still updated below, so they are current when they appear again.
    m_strips->setVisible(m_presenter.showsChannelStrips());
    SettingsCard::showChecked(m_mic1On, settings.inputEnabled(), MicrophoneCardsPresenter::onOffTitle(settings.inputEnabled()));
    SettingsCard::showChecked(m_mic1Muted, settings.inputMuted(), MicrophoneCardsPresenter::mutedTitle(settings.inputMuted()));
    // Only the mute box and the level depend on this; the Mic 1 switch is not disabled here, so
    // the microphone can be turned back on.
    m_mic1Muted->setEnabled(m_presenter.mic1ControlsEnabled());
    m_mic1LevelBlock->setEnabled(m_presenter.mic1ControlsEnabled());
    // Later gain changes arrive over the row's own connection; this call covers the constructor's
    // first refresh.
    m_mic1Level->refresh();
    SettingsCard::showChecked(m_mic2On, settings.secondInputEnabled(), MicrophoneCardsPresenter::onOffTitle(settings.secondInputEnabled()));
    m_mic2Device->refresh();
    m_mic2Buffer->refresh();
    SettingsCard::showChecked(m_mic2Muted, settings.secondInputMuted(), MicrophoneCardsPresenter::mutedTitle(settings.secondInputMuted()));
    m_mic2Muted->setEnabled(m_presenter.mic2MixControlsEnabled());
    m_mic2LevelBlock->setEnabled(m_presenter.mic2MixControlsEnabled());
    m_mic2Level->refresh();
}

} // namespace kestovane
