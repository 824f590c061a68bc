/*
 * Shows a preview's state and sends the operator's actions back to it. The button runs the
 * callback handed to the constructor, while slider moves go straight to the SavedSeguePreview.
 * State returns by one path: stateChanged runs sync(), which reads the shown values anew. The bar
 * keeps no playback position of its own and holds the preview by reference, so the preview must
 * outlive any use of the bar.
 */
#include "library/views/SavedSeguePreviewBar.h"

#include "library/views/SavedSeguePreview.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "playout/DurationText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>

#include <cmath>

namespace kestovane {
namespace {

constexpr int kTimeWidth = 46;

QLabel* timeLabel(Qt::Alignment alignment, QWidget* parent)
{
    QLabel* label = TypeScale::label(QString(), TextStyle{12, QFont::DemiBold, true}, parent);
    label->setFixedWidth(kTimeWidth);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

// Caps at 2,000,000 s, which gives 2,000,000,000 ms and still fits a 32-bit int; negative times
// become 0.
int milliseconds(double seconds)
{
    return int(std::lround(std::clamp(seconds, 0.0, 2.0e6) * 1000.0));
}

} // namespace

SavedSeguePreviewBar::SavedSeguePreviewBar(SavedSeguePreview& preview, std::function<void()> togglePreview, QWidget* parent)
    : QWidget(parent), m_preview(preview)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(10);
    m_toggle = new QToolButton(this);
    m_toggle->setAutoRaise(true);
    // The callback must hold a function, since calling an empty std::function throws.
    connect(m_toggle, &QToolButton::clicked, this, [toggle = std::move(togglePreview)] { toggle(); });
    row->addWidget(m_toggle);
    m_elapsed = timeLabel(Qt::AlignRight, this);
    row->addWidget(m_elapsed);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setFocusPolicy(Qt::NoFocus);
    // Every move by the operator (drag, click, wheel) goes to the preview; a move made here to
    // follow the player does not.
    connect(m_slider, &QSlider::actionTriggered, this, [this] {
        if (!m_syncing) {
            // sliderPosition() already has the new place when actionTriggered fires, while value()
            // still has the old one.
            m_preview.moveSlider(m_slider->sliderPosition() / 1000.0);
        }
    });
    connect(m_slider, &QSlider::sliderPressed, this, [this] { m_preview.setScrubbingPreview(true); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { m_preview.setScrubbingPreview(false); });
    row->addWidget(m_slider, 1);
    m_duration = timeLabel(Qt::AlignLeft, this);
    row->addWidget(m_duration);
    connect(&m_preview, &SavedSeguePreview::stateChanged, this, &SavedSeguePreviewBar::sync);
    sync();
}

void SavedSeguePreviewBar::sync()
{
    m_syncing = true;
    const bool previewing = m_preview.isPreviewing();
    m_toggle->setIcon(SymbolIcons::icon(previewing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"),
        namedColor(NamedColor::accent), QSize(14, 14)));
    m_toggle->setToolTip(previewing ? QStringLiteral("Stop preview") : QStringLiteral("Preview"));
    m_elapsed->setText(formatPlaybackTime(m_preview.previewTime()));
    m_duration->setText(formatPlaybackTime(m_preview.previewDuration()));
    // The range comes before the value because setValue() clamps: under an old maximum of 5000, a
    // time of 8 s would land at 5000.
    m_slider->setRange(0, milliseconds(m_preview.sliderMaximum()));
    m_slider->setEnabled(m_preview.isSliderEnabled());
    // While the operator holds the handle, following the player would pull it away; the elapsed
    // label still updates.
    if (!m_slider->isSliderDown()) {
        m_slider->setValue(milliseconds(m_preview.previewTime()));
    }
    m_syncing = false;
}

void SavedSeguePreviewBar::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), namedColor(NamedColor::controlBackground, 0.62));
}

} // namespace kestovane
