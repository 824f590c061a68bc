/*
 * Builds two microphone rows with a divider between them and adds two buttons of its own to the
 * first row. A relay watching the service and the settings calls refresh, which sets what is
 * visible and then refreshes the rows. The mute actions only write settings, and the display
 * follows through that same relay. The editor sheet is created on demand and is gone again once
 * closed.
 */
#include "microphone/views/MicrophoneStrip.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "microphone/views/MicEditorView.h"
#include "microphone/views/MicrophoneStripRow.h"
#include "microphone/views/ModelChangeRelay.h"
#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "platform/views/ReservedWidth.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

MicrophoneStrip::MicrophoneStrip(MicrophoneService& service, AudioSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_service(service)
    , m_settings(settings)
{
    auto* layout = new QVBoxLayout(this);
    // The bottom margin of 1 keeps the rows off the pixel line that paintEvent draws along the
    // lower edge.
    layout->setContentsMargins(16, 0, 16, 1);
    layout->setSpacing(0);
    m_first = new MicrophoneStripRow(service, settings, false, this);
    m_second = new MicrophoneStripRow(service, settings, true, this);
    auto* indented = new QWidget(this);
    auto* indent = new QHBoxLayout(indented);
    indent->setContentsMargins(16, 0, 0, 0);
    m_rowDivider = makeDivider(indented);
    indent->addWidget(m_rowDivider);
    layout->addWidget(m_first);
    layout->addWidget(indented);
    layout->addWidget(m_second);
    m_rowDivider->setProperty("rowDivider", true);

    // Row 1's own buttons come before its mute button.
    auto* buttons = static_cast<QHBoxLayout*>(m_first->m_actions->layout());
    m_micEditor = new QPushButton(QStringLiteral("Mic Editor"), m_first->m_actions);
    m_micEditor->setToolTip(QStringLiteral("Open the mic editor for compression, EQ, reverb, and program ducking."));
    m_muteAll = new QPushButton(m_first->m_actions);
    // The row's button layout holds a stretch at index 0 and its mute button at index 1. Inserting
    // at 1 and then at 2 gives stretch, Mic Editor, Mute All, row mute.
    buttons->insertWidget(1, m_micEditor);
    buttons->insertWidget(2, m_muteAll);
    connect(m_micEditor, &QPushButton::clicked, this, &MicrophoneStrip::openMicEditor);
    connect(m_muteAll, &QPushButton::clicked, this, &MicrophoneStrip::toggleAllMicsMute);

    // The strip shows whatever changed at once.
    auto* relay = new ModelChangeRelay([this] { refresh(); }, this);
    relay->watch(&service);
    relay->watch(&settings);
    refresh();
}

void MicrophoneStrip::openMicEditor()
{
    // The sheet deletes itself on close, which clears this QPointer. A set pointer therefore means
    // a sheet still exists, and a null one means a new sheet must be built.
    if (m_micEditorSheet) {
        m_micEditorSheet->raise();
        return;
    }
    m_micEditorSheet = new MicEditorView(m_service, m_settings, window());
    m_micEditorSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_micEditorSheet->open();
}

void MicrophoneStrip::setCompact(bool compact)
{
    m_first->setCompact(compact);
    m_second->setCompact(compact);
}

bool MicrophoneStrip::showsSecondRow() const
{
    return m_settings.doubleShowEnabled();
}

bool MicrophoneStrip::allMicsMuted() const
{
    return m_settings.inputMuted() && (!m_settings.doubleShowEnabled() || m_settings.secondInputMuted());
}

void MicrophoneStrip::toggleAllMicsMute()
{
    // Muting writes both flags even without a double show, so a second microphone switched on
    // afterwards starts out muted. Unmuting touches the second flag only during a double show. If
    // just one of two microphones is muted, the first click mutes both.
    if (!allMicsMuted()) {
        m_settings.setInputMuted(true);
        m_settings.setSecondInputMuted(true);
        return;
    }
    m_settings.setInputMuted(false);
    if (m_settings.doubleShowEnabled()) {
        m_settings.setSecondInputMuted(false);
    }
}

void MicrophoneStrip::refresh()
{
    const bool doubleShow = showsSecondRow();
    // The divider sits in an indenting wrapper, so the wrapper is hidden rather than the line
    // alone.
    m_rowDivider->parentWidget()->setVisible(doubleShow);
    m_second->setVisible(doubleShow);
    m_muteAll->setVisible(doubleShow);
    m_muteAll->setText(allMicsMuted() ? QStringLiteral("Unmute All") : QStringLiteral("Mute All"));
    ReservedWidth::holdForTexts(*m_muteAll, {QStringLiteral("Unmute All"), QStringLiteral("Mute All")});
    m_first->refresh();
    // A hidden second row is left stale; the refresh that shows it again also brings it up to
    // date.
    if (doubleShow) {
        m_second->refresh();
    }
}

// Permission is always granted on Linux; asking again re-applies the settings, as on macOS.
void MicrophoneStrip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_service.permissionState() == MicrophoneService::PermissionState::unknown) {
        m_service.requestPermission();
    } else {
        m_service.refreshPermissionState();
    }
}

void MicrophoneStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), namedColor(NamedColor::appBackground));
    painter.fillRect(QRect(0, height() - 1, width(), 1), dividerColor());
}

} // namespace kestovane
