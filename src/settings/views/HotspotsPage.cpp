#include "settings/views/HotspotsPage.h"

#include "platform/views/AlertService.h"
#include "platform/views/Divider.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/SwitchToggle.h"
#include "platform/views/TypeScale.h"
#include "settings/views/SettingsRows.h"
#include "studio/HotspotManager.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestovane {

using namespace SettingsRows;

namespace {

constexpr int kScaleSteps = 15; // (1.5 - 0.75) / 0.05

int sliderPosition(double scale)
{
    return std::clamp(int(std::lround((scale - HotspotsPage::kMinimumScale) / HotspotsPage::kScaleStep)), 0, kScaleSteps);
}

QFont monospacedBody()
{
    return TypeScale::font(TypeScale::body.digits());
}

// A headline over its caption, the left side of a control row.
QWidget* titledCaption(const QString& title, const QString& caption)
{
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(TypeScale::label(title, TypeScale::headline, namedColor(NamedColor::primaryLabel), nullptr));
    column->addWidget(TypeScale::secondaryLabel(caption, TypeScale::caption, nullptr));
    return widget;
}

QHBoxLayout* controlRow(QWidget* widget, const QString& title, const QString& caption)
{
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(titledCaption(title, caption), 1);
    return row;
}

} // namespace

QString HotspotsPage::scaleText(double scale)
{
    return QString::asprintf("%.0f%%", scale * 100.0);
}

HotspotsPage::HotspotsPage(HotspotManager& manager, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
{
    QVBoxLayout* column = pageColumn(this);
    column->addWidget(cardHeader(QStringLiteral("bolt.fill"), QStringLiteral("Hotspots")));
    column->addWidget(makeControlsCard());
    column->addWidget(makeLayoutCard());
    column->addStretch(1);
    showManagerValues();
    connect(&m_manager, &HotspotManager::isEnabledChanged, this, &HotspotsPage::showManagerValues);
    connect(&m_manager, &HotspotManager::padSlotsChanged, this, &HotspotsPage::showManagerValues);
    connect(&m_manager, &HotspotManager::padScaleChanged, this, &HotspotsPage::showManagerValues);
}

QWidget* HotspotsPage::makeControlsCard()
{
    QVBoxLayout* content = nullptr;
    QWidget* surface = card(content, 14);
    auto* toggleLine = new QHBoxLayout;
    toggleLine->setSpacing(8);
    auto* toggle = new SwitchToggle;
    toggle->setAccessibleName(QStringLiteral("Enable Hotspots"));
    m_enabled = toggle;
    toggleLine->addWidget(toggle);
    toggleLine->addWidget(TypeScale::label(QStringLiteral("Enable Hotspots"), TypeScale::body, namedColor(NamedColor::primaryLabel), nullptr));
    toggleLine->addStretch(1);
    content->addLayout(toggleLine);
    content->addWidget(makeDivider(nullptr));
    content->addWidget(padCountRow());
    content->addWidget(padSizeRow());
    connect(m_enabled, &QAbstractButton::toggled, this, [this](bool on) { m_manager.setIsEnabled(on); });
    return surface;
}

QWidget* HotspotsPage::padCountRow()
{
    auto* widget = new QWidget;
    QHBoxLayout* row = controlRow(widget, QStringLiteral("Pad Count"), QStringLiteral("Pads in the live panel."));
    m_padCount = new QSpinBox;
    m_padCount->setRange(HotspotManager::kMinimumSlotCount, HotspotManager::kMaximumSlotCount);
    m_padCount->setSingleStep(1);
    m_padCount->setFont(monospacedBody());
    m_padCount->setAccessibleName(QStringLiteral("Pad Count"));
    // A lower count drops the pads beyond it, so a count being typed ("10" passes through "1")
    // applies only when editing finishes (Return, Tab, a click elsewhere in the window), and a
    // wheel turned while scrolling the page past the field changes nothing unless the field has
    // focus. Escape, Ctrl+W or closing the window cancels the edit (see eventFilter).
    m_padCount->setKeyboardTracking(false);
    m_padCount->setFocusPolicy(Qt::StrongFocus);
    m_padCount->installEventFilter(this);
    row->addWidget(m_padCount);
    connect(m_padCount, &QSpinBox::valueChanged, this, &HotspotsPage::applyPadCount);
    return widget;
}

bool HotspotsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_padCount) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Wheel && !m_padCount->hasFocus()) {
        event->ignore(); // left to the page, which scrolls
        return true;
    }
    // The spin box applies a count still being typed when it is hidden or loses focus. The window
    // closing (Escape and Ctrl+W close it too) or going to the back is no commit: the field takes
    // the wall's count again before the spin box sees the event, which leaves nothing to apply.
    if (event->type() == QEvent::Hide
        || (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason)) {
        showManagerValues();
    }
    return QWidget::eventFilter(watched, event);
}

void HotspotsPage::applyPadCount(int count)
{
    const int padsWithAudio = m_manager.padsWithAudioBeyond(count);
    if (padsWithAudio == 0) {
        m_manager.setSlotCount(count);
        return;
    }
    AlertRequest question;
    question.title = padsWithAudio == 1 ? QStringLiteral("Remove 1 pad with audio?")
                                        : QStringLiteral("Remove %1 pads with audio?").arg(padsWithAudio);
    question.text = QStringLiteral("A pad count of %1 removes the pads after pad %1 and the clips put on them.").arg(count);
    // Cancel first, so the default answer keeps the clips.
    question.buttons = {QStringLiteral("Cancel"), QStringLiteral("Remove")};
    question.style = AlertStyle::warning;
    question.replaceKey = QStringLiteral("HotspotsPage.padCount");
    QPointer<HotspotsPage> page(this);
    AlertService::shared().present(question, window(), [page, count](int buttonIndex) {
        if (!page) {
            return;
        }
        if (buttonIndex == 1) {
            page->m_manager.setSlotCount(count, HotspotManager::PadsWithAudio::remove);
        }
        page->showManagerValues();
    });
}

QWidget* HotspotsPage::padSizeRow()
{
    auto* widget = new QWidget;
    QHBoxLayout* row = controlRow(widget, QStringLiteral("Pad Size"), QStringLiteral("Tile scale."));
    m_padSize = new QSlider(Qt::Horizontal);
    m_padSize->setRange(0, kScaleSteps);
    m_padSize->setSingleStep(1);
    m_padSize->setPageStep(1);
    m_padSize->setFixedWidth(180);
    m_padSize->setAccessibleName(QStringLiteral("Pad Size"));
    row->addWidget(m_padSize);
    m_padSizeText = new QLabel;
    m_padSizeText->setTextFormat(Qt::PlainText);
    m_padSizeText->setFont(monospacedBody());
    m_padSizeText->setFixedWidth(60);
    m_padSizeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_padSizeText);
    connect(m_padSize, &QSlider::valueChanged, this, [this](int position) {
        // Whole percentages, so a step lands on 0.9 and not on 0.9000000000000001.
        m_manager.setPadScale((75 + position * 5) / 100.0);
    });
    return widget;
}

QWidget* HotspotsPage::makeLayoutCard()
{
    QVBoxLayout* content = nullptr;
    QWidget* surface = card(content);
    content->addWidget(titledCaption(QStringLiteral("Pad Layout"), QStringLiteral("Quick-fire audio pads.")));
    return surface;
}

void HotspotsPage::showManagerValues()
{
    const QSignalBlocker toggleBlocker(m_enabled);
    const QSignalBlocker countBlocker(m_padCount);
    const QSignalBlocker sizeBlocker(m_padSize);
    m_enabled->setChecked(m_manager.isEnabled());
    m_padCount->setValue(int(m_manager.padSlots().size()));
    m_padSize->setValue(sliderPosition(m_manager.padScale()));
    m_padSizeText->setText(scaleText(m_manager.padScale()));
}

} // namespace kestovane
