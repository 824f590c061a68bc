/*
 * Lays out the log panel's header once and afterwards only updates it. The constructor creates the
 * widgets, arranges them in two rows and three status lines, and connects the buttons to the
 * view's own signals. Each present() call then copies a PlayoutLogHeaderPresentation into those
 * widgets and shows or hides the status lines. Presses travel the other way as signals and change
 * nothing here, so the transport buttons keep their look until the next present().
 */
#include "playout/views/PlayoutLogHeaderView.h"

#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "platform/views/SwitchToggle.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TintedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace kestovane {

namespace {

// Copies just what the presentation decides; sizes and padding keep the defaults of Look, which
// suit the transport row.
TintedButton::Look transportLook(const PlayoutLogHeaderPresentation::Control& control)
{
    TintedButton::Look look;
    look.symbol = control.symbol;
    look.title = control.title;
    look.color = control.color;
    look.backgroundOpacity = control.backgroundOpacity;
    return look;
}

// Starts from the transport look, so symbol, title and colours are taken over in one place, and
// overrides the measurements for the second row's buttons.
TintedButton::Look headerButtonLook(const PlayoutLogHeaderPresentation::Control& control)
{
    TintedButton::Look look = transportLook(control);
    look.symbolSize = 13;
    look.titlePixelSize = 12;
    look.spacing = 8;
    look.paddingX = 12;
    look.paddingY = 9;
    look.cornerRadius = 8;
    return look;
}

// The look comes in separately because it depends on the kind of button, while the enabled state
// and tooltip are taken from the control alike. An empty help text removes an earlier tooltip.
void apply(TintedButton* button, const TintedButton::Look& look, const PlayoutLogHeaderPresentation::Control& control)
{
    button->setLook(look);
    button->setEnabled(control.enabled);
    button->setToolTip(control.help);
}

// Moves the widgets into a new line widget, so hiding the line hides them together. The stretch at
// the end keeps them to the left, and takeRestOfLine() relies on it being the last layout item.
QWidget* statusLine(QWidget* parent, int spacing, std::initializer_list<QWidget*> widgets)
{
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        widget->setParent(line);
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    return line;
}

// A status text that changes on every refresh (the backtiming) takes the rest of its line and
// paints its own background, so a new text repaints the text alone: no relayout of the line and
// nothing painted beneath it.
void takeRestOfLine(QWidget* line, QLabel* text)
{
    // The cast holds for lines made by statusLine(), which gives each a QHBoxLayout.
    auto* layout = static_cast<QHBoxLayout*>(line->layout());
    // takeAt() hands the item to the caller, so it must be deleted here. For the badge line the
    // layout holds icon, text and stretch, so index 2 is removed.
    delete layout->takeAt(layout->count() - 1); // the trailing stretch
    layout->setStretchFactor(text, 1);
    text->setAutoFillBackground(true);
}

} // namespace

// The widgets start as children of the view and the layouts place them later. The three line
// members are not in the initialiser list: they are set in the body, after the widgets they hold
// exist.
PlayoutLogHeaderView::PlayoutLogHeaderView(QWidget* parent)
    : QWidget(parent)
    , m_playStop(new TintedButton(this))
    , m_next(new TintedButton(this))
    , m_setSegue(new TintedButton(this))
    , m_clear(new TintedButton(this))
    , m_automation(new TintedButton(this))
    , m_shows(new TintedButton(this))
    , m_voiceTracks(new TintedButton(this))
    , m_automationSwitch(new SwitchToggle(this))
    , m_badgeIcon(new QLabel(this))
    , m_badgeText(TypeScale::label(QString(), TypeScale::caption2.weighted(QFont::DemiBold), namedColor(NamedColor::secondaryLabel), this))
    , m_scanIndicator(new QProgressBar(this))
    , m_scanText(TypeScale::label(QString(), TypeScale::caption2.weighted(QFont::DemiBold), namedColor(NamedColor::secondaryLabel), this))
    , m_progressBar(new QProgressBar(this))
    , m_progressText(TypeScale::label(QString(), TypeScale::caption2.weighted(QFont::DemiBold), namedColor(NamedColor::secondaryLabel), this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(TypeScale::label(QStringLiteral("PLAYOUT LOG"), TypeScale::caption2.weighted(QFont::DemiBold), namedColor(NamedColor::secondaryLabel), this), 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    auto* transport = new QHBoxLayout;
    transport->setSpacing(8);
    for (TintedButton* button : {m_playStop, m_next, m_setSegue, m_clear}) {
        transport->addWidget(button, 0, Qt::AlignVCenter);
    }
    titleRow->addLayout(transport);
    column->addLayout(titleRow);

    auto* controlsRow = new QHBoxLayout;
    controlsRow->setSpacing(10);
    auto* automationPair = new QHBoxLayout;
    automationPair->setSpacing(8);
    // The button grows and the switch keeps its own width. The pair counts as one stretching unit
    // beside Shows and Voice Tracks, each with factor 1.
    automationPair->addWidget(m_automation, 1, Qt::AlignVCenter);
    automationPair->addWidget(m_automationSwitch, 0, Qt::AlignVCenter);
    controlsRow->addLayout(automationPair, 1);
    controlsRow->addWidget(m_shows, 1, Qt::AlignVCenter);
    controlsRow->addWidget(m_voiceTracks, 1, Qt::AlignVCenter);
    for (TintedButton* button : {m_automation, m_shows, m_voiceTracks}) {
        button->setStretches(true);
    }
    column->addLayout(controlsRow);

    m_badgeIcon->setFixedSize(12, 12);
    m_badgeLine = statusLine(this, 6, {m_badgeIcon, m_badgeText});
    takeRestOfLine(m_badgeLine, m_badgeText);
    // Minimum and maximum both 0 put a QProgressBar in its busy state, as the scan reports a text
    // but no fraction.
    m_scanIndicator->setRange(0, 0);
    m_scanIndicator->setTextVisible(false);
    m_scanIndicator->setFixedSize(48, 6);
    m_scanLine = statusLine(this, 7, {m_scanIndicator, m_scanText});
    // The bar takes whole numbers, so 0...1 is shown in thousandths.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedSize(150, 6);
    m_progressLine = statusLine(this, 8, {m_progressBar, m_progressText});
    for (QWidget* line : {m_badgeLine, m_scanLine, m_progressLine}) {
        column->addWidget(line);
        // Hidden until present() finds something to show, so an unused line takes no height in the
        // column.
        line->hide();
    }

    connect(m_playStop, &QAbstractButton::clicked, this, &PlayoutLogHeaderView::playStopPressed);
    connect(m_next, &QAbstractButton::clicked, this, &PlayoutLogHeaderView::nextPressed);
    connect(m_setSegue, &QAbstractButton::clicked, this, &PlayoutLogHeaderView::setSeguePressed);
    connect(m_clear, &QAbstractButton::clicked, this, &PlayoutLogHeaderView::clearPressed);
    connect(m_automation, &QAbstractButton::clicked, this, &PlayoutLogHeaderView::automationPressed);
    // toggled also fires when code changes the switch, unlike clicked, which is why present() has
    // to block it.
    connect(m_automationSwitch, &QAbstractButton::toggled, this, &PlayoutLogHeaderView::automationSwitchToggled);
    connect(m_shows, &QAbstractButton::clicked, this, &PlayoutLogHeaderView::showsPressed);
    connect(m_voiceTracks, &QAbstractButton::clicked, this, &PlayoutLogHeaderView::voiceTracksPressed);
}

void PlayoutLogHeaderView::present(const PlayoutLogHeaderPresentation& header)
{
    apply(m_playStop, transportLook(header.playStop), header.playStop);
    apply(m_next, transportLook(header.next), header.next);
    apply(m_setSegue, transportLook(header.setSegue), header.setSegue);
    apply(m_clear, transportLook(header.clear), header.clear);
    apply(m_automation, headerButtonLook(header.automation), header.automation);
    apply(m_shows, headerButtonLook(header.shows), header.shows);
    apply(m_voiceTracks, headerButtonLook(header.voiceTracks), header.voiceTracks);
    if (m_automationSwitch->isChecked() != header.automationSwitchOn) {
        // Without the blocker, showing a new automation state would go out as
        // automationSwitchToggled, as if the operator had used the switch. Signals resume at the
        // end of this block.
        const QSignalBlocker quiet(m_automationSwitch);
        m_automationSwitch->setChecked(header.automationSwitchOn);
    }
    m_automationSwitch->setToolTip(header.automationSwitchHelp);

    m_badgeLine->setVisible(header.badge.has_value());
    // Without a badge the icon, text and remembered symbol stay as they are in the hidden line, so
    // the same symbol can return without being drawn again.
    if (header.badge) {
        // The symbol is drawn again only when it changes; the text moves on with every refresh.
        const std::tuple<QString, QColor, qreal> symbol{header.badge->symbol, header.badge->color, devicePixelRatioF()};
        // The pixel ratio is part of the comparison, so a window moved to a screen with another
        // ratio gets a newly drawn icon on the next refresh.
        if (symbol != m_badgeSymbol) {
            m_badgeSymbol = symbol;
            m_badgeIcon->setPixmap(SymbolIcons::pixmap(header.badge->symbol, QSize(12, 12), header.badge->color,
                devicePixelRatioF()));
        }
        m_badgeText->setText(header.badge->text);
    }
    m_scanLine->setVisible(header.segueScanText.has_value());
    m_scanText->setText(header.segueScanText.value_or(QString()));
    m_progressLine->setVisible(header.automationProgress.has_value());
    if (header.automationProgress) {
        // Rounded to the nearest step: 0.4567 gives 456.7 and so 457.
        m_progressBar->setValue(int(std::lround(header.automationProgress->value * 1000)));
        m_progressText->setText(header.automationProgress->text);
    }
}

} // namespace kestovane
