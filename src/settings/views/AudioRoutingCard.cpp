/*
 * Builds two output rows, Preview above Main, and keeps them in step with the audio settings. A
 * user's change goes from the control through the presenter. The settings then announce it, and
 * the signals wired in followSettings() make the control read its value again. The same route
 * brings in changes made elsewhere, so the widgets hold no state of their own that counts. The
 * build order matters: the Main row measures the Test button of the Preview row, and the wiring
 * needs the controls of both.
 */
#include "settings/views/AudioRoutingCard.h"

#include "audio/AudioSettings.h"
#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SwitchToggle.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "settings/AudioRoutingPresenter.h"
#include "settings/views/AudioDevicePicker.h"
#include "settings/views/SettingsCard.h"
#include "settings/views/SettingsRows.h"
#include "settings/views/VolumeSliderRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

namespace {

constexpr int kRowSpacing = 14;
constexpr int kLabelWidth = 92;
// The volume row's upper limit. Together with the least width it lets the slider range from 120 to
// 230 px, and the width beyond that goes to the device picker.
constexpr int kVolumeWidth = 230;
// The slider gives way first in a narrow window.
constexpr int kVolumeLeastWidth = 120;

} // namespace

AudioRoutingCard::AudioRoutingCard(AudioRoutingPresenter& presenter, AudioEngine& engine, QWidget* parent)
    : QWidget(parent)
    , m_presenter(presenter)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(makePreviewRow(engine));
    column->addWidget(makeDivider(nullptr));
    // Must come after makePreviewRow(), because makeMainRow() asks m_testButton for its size and
    // the pointer is null until then.
    column->addWidget(makeMainRow(engine));
    // Last, since it connects to the pickers, the volume rows and the mute switch, which the two
    // calls above create.
    followSettings();
}

// The label, the device picker and the volume row that both outputs share; the caller adds its
// trailing control to `layout`.
QWidget* AudioRoutingCard::makeOutputRow(AudioEngine& engine, const OutputRow& output, QHBoxLayout*& layout)
{
    // `layout` is an out parameter: it is filled in here and stays valid for the caller, which
    // appends the Test button or the mute switch after the shared controls.
    QWidget* row = SettingsCard::row(kRowSpacing, layout);
    layout->addWidget(SettingsCard::rowLabel(output.symbol, output.title, kLabelWidth));
    auto* picker = new AudioDevicePicker(engine, AudioDevicePicker::Direction::output, output.readDevice, output.chooseDevice);
    picker->setAccessibleName(output.title + QStringLiteral(" device"));
    // The picker is given the only stretch in this row, so it takes up the spare width once the
    // slider has reached its maximum.
    layout->addWidget(picker, 1);
    auto* volume = new VolumeSliderRow(output.readVolume, output.writeVolume, output.tint);
    volume->setMinimumWidth(kVolumeLeastWidth);
    volume->setMaximumWidth(kVolumeWidth);
    layout->addWidget(volume);
    *output.picker = picker;
    *output.volume = volume;
    return row;
}

// Describes the Preview output to makeOutputRow() and adds the Test button. The callbacks capture
// the presenter and the settings by pointer, so both must outlive the row. Reads go straight to
// the settings, while writes go through the presenter.
QWidget* AudioRoutingCard::makePreviewRow(AudioEngine& engine)
{
    AudioRoutingPresenter* presenter = &m_presenter;
    AudioSettings* settings = &presenter->settings();
    QHBoxLayout* layout = nullptr;
    QWidget* row = makeOutputRow(engine,
        {QStringLiteral("headphones"), QStringLiteral("Preview"), [settings] { return settings->previewDeviceUID(); },
            [presenter](const QString& uid) { presenter->choosePreviewDevice(uid); },
            [settings] { return double(settings->previewVolume()); },
            [presenter](double percent) { presenter->setPreviewVolume(percent); }, namedColor(NamedColor::blue),
            &m_previewPicker, &m_previewVolume},
        layout);
    m_testButton = new QPushButton(SymbolIcons::icon(QStringLiteral("speaker.wave.2.fill"), namedColor(NamedColor::primaryLabel),
                                       QSize(11, 11)),
        QStringLiteral("Test"));
    m_testButton->setFont(TypeScale::font(TypeScale::caption));
    // A fixed width keeps the button at its size hint, which is the number makeMainRow() uses to
    // line up the sliders.
    m_testButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_testButton, &QPushButton::clicked, this, [presenter] { presenter->playTestTone(); });
    layout->addWidget(m_testButton);
    return row;
}

// Mirrors the Preview row, with a switch in place of the button. The switch and the spacing after
// it add up to the button's width: with a button of 64 px and a switch of 38 px, 26 px are added.
// A switch wider than the button gives 0, never a negative gap.
QWidget* AudioRoutingCard::makeMainRow(AudioEngine& engine)
{
    AudioRoutingPresenter* presenter = &m_presenter;
    AudioSettings* settings = &presenter->settings();
    QHBoxLayout* layout = nullptr;
    QWidget* row = makeOutputRow(engine,
        {QStringLiteral("hifispeaker.fill"), QStringLiteral("Main"), [settings] { return settings->mainDeviceUID(); },
            [presenter](const QString& uid) { presenter->chooseMainDevice(uid); },
            [settings] { return double(settings->mainVolume()); },
            [presenter](double percent) { presenter->setMainVolume(percent); }, namedColor(NamedColor::green), &m_mainPicker,
            &m_mainVolume},
        layout);
    // Its label is hidden: the tooltip and the accessible name say what it does.
    m_muteToggle = new SwitchToggle;
    m_muteToggle->setToolTip(QStringLiteral("Mute main monitor"));
    m_muteToggle->setAccessibleName(QStringLiteral("Mute"));
    connect(m_muteToggle, &QAbstractButton::toggled, this, [presenter](bool muted) { presenter->setMainMuted(muted); });
    layout->addWidget(m_muteToggle);
    // The Test button's width, so that both rows' volume sliders line up.
    layout->addSpacing(std::max(0, m_testButton->sizeHint().width() - m_muteToggle->sizeHint().width()));
    return row;
}

// Connects each setting to the one control that shows it, so a volume change does not make the
// pickers refresh.
void AudioRoutingCard::followSettings()
{
    AudioSettings& settings = m_presenter.settings();
    connect(&settings, &AudioSettings::previewDeviceUIDChanged, m_previewPicker, &AudioDevicePicker::refresh);
    connect(&settings, &AudioSettings::mainDeviceUIDChanged, m_mainPicker, &AudioDevicePicker::refresh);
    connect(&settings, &AudioSettings::previewVolumeChanged, m_previewVolume, &VolumeSliderRow::refresh);
    connect(&settings, &AudioSettings::mainVolumeChanged, m_mainVolume, &VolumeSliderRow::refresh);
    const auto showMuted = [this, &settings] {
        // setChecked() would emit toggled, and that would send the value just read back through
        // the presenter as if the user had flipped the switch.
        const QSignalBlocker blocker(m_muteToggle);
        m_muteToggle->setChecked(settings.mainMuted());
    };
    // The switch is the context object, so the connection ends with it and the lambda cannot run
    // on a deleted switch.
    connect(&settings, &AudioSettings::mainMutedChanged, m_muteToggle, showMuted);
    // The signal reports later changes only, so the present mute state has to be shown once by
    // hand.
    showMuted();
}

} // namespace kestovane
