/*
 * Builds the wall of pads and keeps it in step with the hotspot manager, which owns the records.
 * Signals from the manager lead to one of four steps: rebuilding the pads, marking the playing
 * ones, moving their progress, or placing them in the grid. A rebuild ends by running the other
 * three, so new pads start with the right state and position. Actions on a pad go back to the
 * manager by slot id, and the resulting signals bring the change to the screen.
 */
#include "studio/views/HotspotsView.h"

#include "studio/views/HotspotEditorSheet.h"

#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "playout/PlayoutDragPayload.h"
#include "studio/HotspotManager.h"
#include "studio/views/HotspotPad.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace kestovane {

HotspotsView::HotspotsView(HotspotManager& manager, QWidget* parent) : QWidget(parent), m_manager(manager)
{
    setObjectName(QStringLiteral("hotspots"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, namedColor(NamedColor::appBackground));
    setPalette(palette);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(&manager, &HotspotManager::padSlotsChanged, this, &HotspotsView::syncPads);
    connect(&manager, &HotspotManager::playingSlotIDsChanged, this, &HotspotsView::syncPlaying);
    connect(&manager, &HotspotManager::playbackProgressChanged, this, &HotspotsView::syncProgress);
    connect(&manager, &HotspotManager::padScaleChanged, this, &HotspotsView::relayout);
    connect(this, &HotspotsView::editRequested, this, &HotspotsView::presentEditor);
    connect(&manager, &HotspotManager::isEnabledChanged, this, [this](bool enabled) { setHidden(!enabled); });
    setHidden(!manager.isEnabled());
    syncPads();
}

HotspotGridMetrics HotspotsView::metrics() const
{
    return HotspotGridMetrics::forWidth(width(), m_manager.padScale());
}

// Returns null when no record has this id any more; the pad actions then skip playing, fading or
// editing.
const HotspotSlot* HotspotsView::currentSlot(const QUuid& id) const
{
    for (const HotspotSlot& slot : m_manager.padSlots()) {
        if (slot.id == id) {
            return &slot;
        }
    }
    return nullptr;
}

// The actions capture the id instead of the record, so a press looks up what the slot holds at
// that moment, not what it held when the pad was made.
HotspotPad* HotspotsView::makePad(const HotspotSlot& slot)
{
    const QUuid id = slot.id;
    HotspotPad::Actions actions;
    actions.onPrimary = [this, id] {
        if (const HotspotSlot* current = currentSlot(id)) {
            // Copied before stop() runs, so play() doesn't depend on a pointer obtained before the
            // manager was told to act.
            const HotspotSlot pad = *current;
            m_manager.stop(id);
            m_manager.play(pad);
        }
    };
    actions.onSecondary = [this, id] {
        const HotspotSlot* current = currentSlot(id);
        if (current && current->secondaryAction == HotspotSlot::SecondaryAction::fadeOut) {
            m_manager.fadeOut(*current);
        } else {
            m_manager.stop(id);
        }
    };
    actions.onEdit = [this, id] {
        if (const HotspotSlot* current = currentSlot(id)) {
            emit editRequested(*current);
        }
    };
    actions.onClear = [this, id] { m_manager.clearSlot(id); };
    actions.onDropPayload = [this, id](const PlayoutDragPayload& payload) { m_manager.assign(payload, id); };
    auto* pad = new HotspotPad(slot, std::move(actions), this);
    pad->show();
    return pad;
}

void HotspotsView::presentEditor(const HotspotSlot& slot)
{
    auto* sheet = new HotspotEditorSheet(m_manager, slot, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

// Pads are kept by position: a pad whose record changed (or moved) is given the new record. Only
// the pads the wall shows get a view.
void HotspotsView::syncPads()
{
    const QList<HotspotSlot>& pads = m_manager.padSlots();
    const qsizetype shown = m_manager.shownSlotCount();
    // Surplus pads go from the end, so the loop below deals with matching, replaced and added
    // positions only. From 12 pads to 8, the last four are deleted.
    while (m_pads.size() > shown) {
        delete m_pads.takeLast();
    }
    for (qsizetype i = 0; i < shown; ++i) {
        if (i < m_pads.size() && m_pads[i]->slot().id == pads[i].id) {
            m_pads[i]->setSlot(pads[i]);
        } else if (i < m_pads.size()) {
            // A pad's actions are bound to the id it was made with, so a different id at this
            // position needs a new pad, not just a new record.
            delete m_pads[i];
            m_pads[i] = makePad(pads[i]);
        } else {
            m_pads.append(makePad(pads[i]));
        }
    }
    syncPlaying();
    syncProgress();
    relayout();
}

void HotspotsView::syncPlaying()
{
    for (HotspotPad* pad : std::as_const(m_pads)) {
        pad->setPlaying(m_manager.isPlaying(pad->slot().id));
    }
}

void HotspotsView::syncProgress()
{
    for (HotspotPad* pad : std::as_const(m_pads)) {
        pad->setProgress(m_manager.progressOf(pad->slot().id));
    }
}

void HotspotsView::relayout()
{
    const HotspotGridMetrics grid = metrics();
    for (qsizetype i = 0; i < m_pads.size(); ++i) {
        const QRectF rect = grid.padRect(int(i));
        // Edges are rounded, not sizes, so rounding errors don't add up. A left edge of 10.4 and a
        // right edge of 60.8 give 10 and 61, hence a width of 51.
        const int left = int(std::lround(rect.left()));
        const int top = int(std::lround(rect.top()));
        m_pads[i]->setGeometry(left, top, int(std::lround(rect.right())) - left, int(std::lround(rect.bottom())) - top);
    }
    const int wallHeight = int(std::ceil(grid.height(int(m_pads.size()))));
    if (height() != wallHeight || minimumHeight() != wallHeight) {
        setFixedHeight(wallHeight);
    }
}

void HotspotsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // relayout() sets the height itself; ignoring height-only changes keeps that from starting
    // another layout pass.
    if (event->size().width() != event->oldSize().width()) {
        relayout();
    }
}

void HotspotsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), int(HotspotGridMetrics::kDividerHeight)), dividerColor());
}

} // namespace kestovane
