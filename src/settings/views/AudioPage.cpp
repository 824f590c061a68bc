/*
 * Assembles the Audio page once, in the constructor: the routing card, the microphone cards if
 * there is a service, and the refresh row. The page owns two presenters and hands them to the
 * cards, which connect the controls to them. The order in which surfaces are added to the page
 * layout is their order on screen.
 */
#include "settings/views/AudioPage.h"

#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "settings/views/AudioRoutingCard.h"
#include "settings/views/MicrophoneChannelsCard.h"
#include "settings/views/MicrophoneInputCard.h"
#include "settings/views/MicrophoneProcessingCard.h"
#include "settings/views/SettingsCard.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

// The presenters are members, so they exist before the body creates the cards that receive them.
// On destruction they go first, because the QWidget base deletes the child cards afterwards; a
// card must therefore not use its presenter in its destructor.
AudioPage::AudioPage(AudioSettings& settings, AudioEngine& engine, AudioPreviewer* previewer,
    AudioRoutingPresenter::ApplyMicrophoneSettings applyMicrophoneSettings, MicrophoneService* microphone,
    std::function<void()> openMicEditor, QWidget* parent)
    : QWidget(parent)
    , m_routing(settings, previewer, &engine, std::move(applyMicrophoneSettings))
    , m_microphone(settings)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 24, 24, 24);
    page->setSpacing(18);
    m_routingSurface = SettingsCard::make(QStringLiteral("hifispeaker.2"), QStringLiteral("Audio Routing"));
    m_routingCard = new AudioRoutingCard(m_routing, engine);
    SettingsCard::column(m_routingSurface)->addWidget(m_routingCard);
    page->addWidget(m_routingSurface);
    // Without a service the three card pointers stay null and `openMicEditor` is not used.
    if (microphone) {
        addMicrophoneCards(page, *microphone, engine, std::move(openMicEditor));
    }
    page->addWidget(makeRefreshDevicesRow());
    page->addStretch(1);
}

void AudioPage::addMicrophoneCards(QVBoxLayout* page, MicrophoneService& microphone, AudioEngine& engine,
    std::function<void()> openMicEditor)
{
    RoundedPanel* input = SettingsCard::make(QStringLiteral("mic"), QStringLiteral("Microphone"));
    m_inputCard = new MicrophoneInputCard(m_microphone, microphone, engine, std::move(openMicEditor));
    SettingsCard::column(input)->addWidget(m_inputCard);
    RoundedPanel* processing = SettingsCard::make(QString(), QString());
    m_processingCard = new MicrophoneProcessingCard(m_microphone, microphone, engine);
    SettingsCard::column(processing)->addWidget(m_processingCard);
    RoundedPanel* channels = SettingsCard::make(QString(), QString());
    m_channelsCard = new MicrophoneChannelsCard(m_microphone, engine);
    SettingsCard::column(channels)->addWidget(m_channelsCard);
    // The surfaces join the page only here, so this list alone decides their order, whatever the
    // order of creation above.
    for (QWidget* card : {input, processing, channels}) {
        page->addWidget(card);
    }
}

QWidget* AudioPage::makeRefreshDevicesRow()
{
    QHBoxLayout* layout = nullptr;
    // row() sets `layout` to the new row's layout, so it must run before anything is added.
    QWidget* row = SettingsCard::row(0, layout);
    // The stretch comes before the button and so pushes it to the trailing edge.
    layout->addStretch(1);
    // Used for both the icon and the text, so the two match. It is read once, when the row is
    // built.
    const QColor secondary = namedColor(NamedColor::secondaryLabel);
    m_refreshDevices = new QPushButton(SymbolIcons::icon(QStringLiteral("arrow.clockwise"), secondary, QSize(11, 11)),
        QStringLiteral("Refresh Devices"));
    m_refreshDevices->setFlat(true);
    m_refreshDevices->setFont(TypeScale::font(TypeScale::caption));
    m_refreshDevices->setCursor(Qt::PointingHandCursor);
    QPalette palette = m_refreshDevices->palette();
    palette.setColor(QPalette::ButtonText, secondary);
    m_refreshDevices->setPalette(palette);
    // The click goes through the routing presenter and not straight to the engine. Capturing
    // `this` is sound because the page is also the connection's context, which ends the connection
    // with the page.
    connect(m_refreshDevices, &QPushButton::clicked, this, [this] { m_routing.refreshAudioDevices(); });
    layout->addWidget(m_refreshDevices);
    return row;
}

} // namespace kestovane
