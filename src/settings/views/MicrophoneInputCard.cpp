/*
 * Builds the microphone settings card as a column of five rows with dividers between them, then
 * keeps it in step with the settings and the microphone service. Controls write straight to the
 * settings through small lambdas. Change signals from the settings and the service lead back to
 * one refresh, which reads everything again and repaints the rows. The makeup gain is the
 * exception, because its signal reaches only its own slider. The rows have to be built before any
 * signal is connected or the first refresh runs, since both use the widget pointers that the row
 * builders fill in.
 */
#include "settings/views/MicrophoneInputCard.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "microphone/views/ThrottledAudioRoutingMeterHeader.h"
#include "microphone/views/ThrottledAudioRoutingMeterReadout.h"
#include "microphone/views/ThrottledMicLevelMeter.h"
#include "platform/views/Divider.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "settings/MicrophoneCardsPresenter.h"
#include "settings/views/AudioDevicePicker.h"
#include "settings/views/BufferSizePicker.h"
#include "settings/views/LevelSliderRow.h"
#include "settings/views/SettingsCard.h"
#include "settings/views/SettingsRows.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestovane {

namespace {

// Shared by the label column of the input row; the buffer group below has a width of its own.
constexpr int kInputLabelWidth = 90;
constexpr int kInputBufferWidth = 170;

} // namespace

// The engine is used only while the device row is built and is not kept here, whereas the
// presenter and the service are held by reference and must outlive the card.
MicrophoneInputCard::MicrophoneInputCard(MicrophoneCardsPresenter& presenter, MicrophoneService& service, AudioEngine& engine,
    std::function<void()> openMicEditor, QWidget* parent)
    : QWidget(parent)
    , m_presenter(presenter)
    , m_service(service)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(makeInputRow());
    column->addWidget(makeDivider(nullptr));
    column->addWidget(makeDeviceRow(engine));
    column->addWidget(makeDivider(nullptr));
    // The callback is moved down into the button's click handler, so it is empty in this
    // constructor from here on.
    column->addWidget(makeRecoveryRow(std::move(openMicEditor)));
    column->addWidget(makeDivider(nullptr));
    column->addWidget(makeMakeupBlock());
    column->addWidget(makeDivider(nullptr));
    column->addWidget(makeMeterBlock());
    // The braces deduce a single element type, so a signal added to this list must have the same
    // signature as the others; one with a different signature needs its own connect.
    for (auto signal : {&MicrophoneService::permissionStateChanged, &MicrophoneService::statusTextChanged,
             &MicrophoneService::activeInputDeviceNameChanged, &MicrophoneService::isRunningChanged}) {
        connect(&service, signal, this, &MicrophoneInputCard::refresh);
    }
    // A slider's drag redraws its own row only.
    AudioSettings& settings = presenter.settings();
    // These settings can affect the status, the enabled state or a picker, so any of them triggers
    // the full refresh.
    for (auto signal : {&AudioSettings::inputEnabledChanged, &AudioSettings::inputMutedChanged,
             &AudioSettings::inputBufferSizeChanged, &AudioSettings::inputDeviceUIDChanged}) {
        connect(&settings, signal, this, &MicrophoneInputCard::refresh);
    }
    connect(&settings, &AudioSettings::inputGainDBChanged, m_makeupGain, &LevelSliderRow::refresh);
    refresh();
}

QWidget* MicrophoneInputCard::makeInputRow()
{
    // The click handlers capture this plain pointer by value rather than the local variable, so
    // they stay valid after the builder returns, for as long as the settings object lives.
    AudioSettings* settings = &m_presenter.settings();
    QHBoxLayout* layout = nullptr;
    QWidget* row = SettingsCard::row(12, layout);
    layout->addWidget(SettingsCard::rowLabel(QStringLiteral("mic"), QStringLiteral("Input"), kInputLabelWidth));
    m_inputToggle = SettingsCard::stateCheckBox(QStringLiteral("Input"));
    connect(m_inputToggle, &QCheckBox::toggled, this, [settings](bool on) { settings->setInputEnabled(on); });
    layout->addWidget(m_inputToggle);
    // The stretch and the status label both have factor 1, so they compete equally for the spare
    // width and the status does not start right beside the switch.
    layout->addStretch(1);
    m_status = new ElidedLabel;
    m_status->setElideMode(Qt::ElideRight);
    m_status->setFont(TypeScale::font(TypeScale::caption));
    SettingsRows::colorText(m_status, NamedColor::secondaryLabel);
    layout->addWidget(m_status, 1);
    return row;
}

// The two pickers receive a getter and a setter instead of a value, so what they show comes from
// the settings each time refresh asks them to update.
QWidget* MicrophoneInputCard::makeDeviceRow(AudioEngine& engine)
{
    AudioSettings* settings = &m_presenter.settings();
    QHBoxLayout* layout = nullptr;
    m_deviceRow = SettingsCard::row(12, layout);
    m_devicePicker = new AudioDevicePicker(engine, AudioDevicePicker::Direction::input,
        [settings] { return settings->inputDeviceUID(); }, [settings](const QString& uid) { settings->setInputDeviceUID(uid); });
    m_devicePicker->setAccessibleName(QStringLiteral("Input device"));
    layout->addWidget(m_devicePicker, 1);
    QHBoxLayout* bufferLayout = nullptr;
    QWidget* buffer = SettingsCard::row(8, bufferLayout);
    bufferLayout->addWidget(TypeScale::label(QStringLiteral("Buffer"), TypeScale::callout, namedColor(NamedColor::primaryLabel), nullptr));
    m_bufferPicker = new BufferSizePicker([settings] { return settings->inputBufferSize(); },
        [settings](AudioInputBufferSize size) { settings->setInputBufferSize(size); });
    bufferLayout->addWidget(m_bufferPicker, 1);
    // With this group fixed at 170 and the device picker at stretch 1, the picker takes up any
    // change in width: a row 600 wide leaves it at most 430, less the spacing.
    buffer->setFixedWidth(kInputBufferWidth);
    layout->addWidget(buffer);
    return m_deviceRow;
}

QWidget* MicrophoneInputCard::makeRecoveryRow(std::function<void()> openMicEditor)
{
    AudioSettings* settings = &m_presenter.settings();
    QHBoxLayout* layout = nullptr;
    m_recoveryRow = SettingsCard::row(10, layout);
    m_openMicEditor = SettingsCard::smallButton(QStringLiteral("Open Mic Editor"), true);
    connect(m_openMicEditor, &QPushButton::clicked, this, [openMicEditor = std::move(openMicEditor)] {
        // Calling an empty std::function throws, so without this check a card built with no editor
        // callback would fail on the click.
        if (openMicEditor) {
            openMicEditor();
        }
    });
    layout->addWidget(m_openMicEditor);
    m_tryAgain = SettingsCard::smallButton(QStringLiteral("Try Again"));
    MicrophoneService* service = &m_service;
    // The handler only asks for permission. The button's visibility changes later, when a service
    // signal brings refresh round again.
    connect(m_tryAgain, &QPushButton::clicked, this, [service] { service->requestPermission(); });
    layout->addWidget(m_tryAgain);
    layout->addStretch(1);
    m_mutedToggle = SettingsCard::stateCheckBox(QStringLiteral("Muted"));
    connect(m_mutedToggle, &QCheckBox::toggled, this, [settings](bool muted) { settings->setInputMuted(muted); });
    layout->addWidget(m_mutedToggle);
    return m_recoveryRow;
}

QWidget* MicrophoneInputCard::makeMakeupBlock()
{
    AudioSettings* settings = &m_presenter.settings();
    // The tint is a function of the gain, so the row can work out a colour for whichever value it
    // is showing.
    m_makeupGain = LevelSliderRow::level(
        QStringLiteral("Makeup Gain"), [settings] { return settings->inputGainDB(); },
        [settings](double gain) { settings->setInputGainDB(gain); }, MicrophoneCardsPresenter::kGainGrid,
        [](double gain) { return namedColor(MicrophoneCardsPresenter::gainTint(gain)); }, QStringLiteral(" dB"));
    // Both the block and the slider inside it are kept: refresh enables the block as a whole, and
    // the slider is updated separately.
    m_makeupBlock = SettingsCard::captionedBlock(m_makeupGain, QStringLiteral("Input gain."), 100);
    return m_makeupBlock;
}

// Only the enclosing block is remembered. The header, meter and readout each take the service
// themselves, and refresh does no more here than enable or disable their container.
QWidget* MicrophoneInputCard::makeMeterBlock()
{
    m_meterBlock = new QWidget;
    auto* column = new QVBoxLayout(m_meterBlock);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new ThrottledAudioRoutingMeterHeader(m_service));
    auto* meter = new ThrottledMicLevelMeter(m_service);
    meter->setFixedHeight(16);
    column->addWidget(meter);
    column->addWidget(new ThrottledAudioRoutingMeterReadout(m_service));
    return m_meterBlock;
}

// Reads the label back, so the result is the text of the last refresh and not a fresh query of the
// service.
QString MicrophoneInputCard::statusText() const
{
    return m_status->text();
}

// Rereads all state instead of relying on which signal fired, so it can be called at any time
// after construction and repeated calls give the same result.
void MicrophoneInputCard::refresh()
{
    const AudioSettings& settings = m_presenter.settings();
    const bool enabled = m_presenter.inputRowsEnabled();
    SettingsCard::showChecked(m_inputToggle, settings.inputEnabled(), MicrophoneCardsPresenter::onOffTitle(settings.inputEnabled()));
    // One snapshot serves both the status line and the Try Again decision, so the two cannot
    // disagree within a refresh.
    const MicrophoneServiceState state = MicrophoneServiceState::of(m_service);
    const QString status = m_presenter.inputStatusText(state);
    // An unchanged text is not set again, which spares the label needless work when an unrelated
    // signal arrives.
    if (m_status->text() != status) {
        m_status->setText(status);
    }
    // Disabling a row in Qt disables its children too. The input row is left out on purpose of the
    // loop, because its switch must stay usable to turn the input back on.
    for (QWidget* row : {m_deviceRow, m_recoveryRow, m_makeupBlock, m_meterBlock}) {
        row->setEnabled(enabled);
    }
    // A child disabled explicitly stays disabled when its parent is enabled again, so these direct
    // calls must use the same flag as the row.
    m_tryAgain->setEnabled(enabled);
    m_tryAgain->setVisible(MicrophoneCardsPresenter::offersTryAgain(settings.inputEnabled(), state));
    m_mutedToggle->setEnabled(enabled);
    SettingsCard::showChecked(m_mutedToggle, settings.inputMuted(), MicrophoneCardsPresenter::mutedTitle(settings.inputMuted()));
    // The pickers and the slider are updated even while disabled, so they already show current
    // values when the input is switched on.
    m_bufferPicker->refresh();
    m_devicePicker->refresh();
    m_makeupGain->refresh();
}

} // namespace kestovane
