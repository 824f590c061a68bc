/*
 * Shows one microphone as a row of identity, level and actions; a flag fixed at construction
 * decides which microphone it is. The readings method is where most of that choice is made, and
 * the colour, the texts and refresh all build on it. The row has no subscription of its own: its
 * owner calls refresh after changes, and the row does so itself after construction and after a
 * gain write. User input goes the other way, from slider or mute button into the settings.
 */
#include "microphone/views/MicrophoneStripRow.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "microphone/views/MicLevelMeter.h"
#include "platform/views/NamedColor.h"
#include "platform/views/ReservedWidth.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace kestovane {

namespace {

// The 40-pixel circle with the microphone symbol, in the row's colour.
class RowIcon final : public QWidget {
public:
    explicit RowIcon(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(40, 40);
    }
    // This overload hides QWidget::show() for the class, so a caller holding a plain QWidget
    // pointer has to cast first, as refresh does. Unchanged values return early, because refresh
    // passes the same colour and symbol again and again.
    void show(const QColor& color, const QString& symbol)
    {
        if (color == m_color && symbol == m_symbol) {
            return;
        }
        m_color = color;
        m_symbol = symbol;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        // The disc takes 16 percent of the colour's own alpha: an opaque colour gives 0.16, a
        // half-transparent one 0.08.
        fill.setAlphaF(float(m_color.alphaF() * 0.16));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
        // The symbol is centred: 11 + 18 + 11 makes the fixed 40 pixels.
        SymbolIcons::paint(painter, QRectF(11, 11, 18, 18), m_symbol, m_color);
    }

private:
    QColor m_color;
    QString m_symbol;
};

// Sets the text in capitals and derives the background from the text colour at 14 percent of its
// alpha. Colours go into the style sheet with their alpha included; a plain RGB name would turn
// the faint background solid.
void styleBadge(QLabel* badge, const QString& text, const QColor& color)
{
    QColor fill = color;
    fill.setAlphaF(float(color.alphaF() * 0.14));
    badge->setText(text.toUpper());
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 3px 7px; font-size: 10px; "
                                        "font-weight: 600; }")
                             .arg(color.name(QColor::HexArgb), fill.name(QColor::HexArgb)));
}

QLabel* badgeLabel(QWidget* parent)
{
    auto* badge = new QLabel(parent);
    badge->setTextFormat(Qt::PlainText);
    return badge;
}

} // namespace

MicrophoneStripRow::MicrophoneStripRow(MicrophoneService& service, AudioSettings& settings, bool second, QWidget* parent)
    : QWidget(parent)
    , m_service(service)
    , m_settings(settings)
    , m_second(second)
{
    // build must come first, because refresh uses the widgets it creates without checking them.
    build();
    refresh();
}

// Creates every widget and layout once, with texts that vary left empty for refresh to fill. The
// layouts kept in members are the ones setCompact adjusts later.
void MicrophoneStripRow::build()
{
    auto* row = new QHBoxLayout(this);
    m_rowLayout = row;
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(16);

    // Identity.
    auto* identity = new QWidget(this);
    identity->setMinimumWidth(250);
    auto* identityLayout = new QHBoxLayout(identity);
    identityLayout->setContentsMargins(0, 0, 0, 0);
    identityLayout->setSpacing(12);
    m_icon = new RowIcon(identity);
    identityLayout->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    m_linesLayout = lines;
    lines->setSpacing(4);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    titleLine->addWidget(TypeScale::secondaryLabel(m_second ? QStringLiteral("MIC 2") : QStringLiteral("MIC 1"),
        TypeScale::caption.weighted(QFont::DemiBold), identity));
    m_stateBadge = badgeLabel(identity);
    m_clipBadge = badgeLabel(identity);
    // The clip badge never changes its text or colour, so it is styled once here and refresh only
    // shows or hides it. The state badge is restyled on each refresh.
    styleBadge(m_clipBadge, QStringLiteral("Clip"), namedColor(NamedColor::red));
    titleLine->addWidget(m_stateBadge);
    titleLine->addWidget(m_clipBadge);
    titleLine->addStretch(1);
    lines->addLayout(titleLine);
    m_device = TypeScale::label(QString(), TypeScale::headline, identity);
    m_status = TypeScale::secondaryLabel(QString(), TypeScale::caption, identity);
    lines->addWidget(m_device);
    lines->addWidget(m_status);
    identityLayout->addLayout(lines, 1);
    row->addWidget(identity);

    // Level.
    auto* level = new QVBoxLayout;
    m_levelLayout = level;
    level->setSpacing(8);
    auto* levelTitle = new QHBoxLayout;
    levelTitle->addWidget(TypeScale::secondaryLabel(QStringLiteral("RMS / Peak"), TypeScale::caption, this));
    levelTitle->addStretch(1);
    m_gainReadout = TypeScale::label(QString(), TypeScale::caption.digits(), this);
    levelTitle->addWidget(m_gainReadout);
    level->addLayout(levelTitle);
    m_meter = new MicLevelMeter(this);
    m_meter->setFixedHeight(16);
    m_meter->setMinimumWidth(220);
    level->addWidget(m_meter);
    auto* gainLine = new QHBoxLayout;
    gainLine->setSpacing(8);
    gainLine->addWidget(TypeScale::secondaryLabel(QStringLiteral("Gain"), TypeScale::caption, this));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(kSliderMinimum, kSliderMaximum);
    // Slider units are half decibels, so a single step is 0.5 dB and a page step is 2 dB.
    m_slider->setSingleStep(1);
    m_slider->setPageStep(4);
    gainLine->addWidget(m_slider, 1);
    m_gainLabel = TypeScale::label(QString(), TypeScale::caption, this);
    // The fixed width keeps the slider from changing length when the word beside it switches
    // between "Unity" and "Makeup".
    m_gainLabel->setFixedWidth(48);
    m_gainLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    gainLine->addWidget(m_gainLabel);
    level->addLayout(gainLine);
    row->addLayout(level, 1);
    // Connected after the range is set, so a value that setRange has to move into the range writes
    // no gain to the settings.
    connect(m_slider, &QSlider::valueChanged, this, &MicrophoneStripRow::writeGain);

    row->addSpacing(12);

    // Actions.
    auto* actions = new QVBoxLayout;
    m_actionsLayout = actions;
    actions->setSpacing(10);
    m_actions = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_actions);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    // The stretch must stay at index 0 and the layout must stay a QHBoxLayout: MicrophoneStrip
    // casts to that type and inserts its own buttons by index between the stretch and the mute
    // button.
    buttons->addStretch(1);
    m_mute = new QPushButton(m_actions);
    buttons->addWidget(m_mute);
    connect(m_mute, &QPushButton::clicked, this, &MicrophoneStripRow::toggleMute);
    actions->addWidget(m_actions, 0, Qt::AlignRight);
    m_duckingNote = TypeScale::secondaryLabel(QString(), TypeScale::caption, this);
    m_duckingNote->setAlignment(Qt::AlignRight);
    m_duckingNote->setWordWrap(false);
    actions->addWidget(m_duckingNote, 0, Qt::AlignRight);
    row->addLayout(actions);
}

void MicrophoneStripRow::setCompact(bool compact)
{
    // The values for the normal state repeat those in build. Change both together, or leaving
    // compact mode will not restore the first look.
    m_rowLayout->setContentsMargins(0, compact ? 2 : 8, 0, compact ? 2 : 8);
    m_linesLayout->setSpacing(compact ? 0 : 4);
    m_levelLayout->setSpacing(compact ? 2 : 8);
    m_actionsLayout->setSpacing(compact ? 2 : 10);
}

// Gathers the settings and the meter state of this row's microphone in one value. The fields are
// filled by position, so both branches must list them in the same order, and a new field needs an
// entry in each.
MicrophoneStripRow::Readings MicrophoneStripRow::readings() const
{
    const MicrophoneService& s = m_service;
    if (m_second) {
        return {m_settings.secondInputEnabled(), m_settings.secondInputMuted(), m_settings.secondInputGainDB(), s.secondRMSMeterLevel(),
            s.secondPeakMeterLevel(), s.isSecondSignalActive(), s.isSecondClipDetected(), s.activeSecondInputDeviceName()};
    }
    return {m_settings.inputEnabled(), m_settings.inputMuted(), m_settings.inputGainDB(), s.rmsMeterLevel(), s.peakMeterLevel(),
        s.isSignalActive(), s.isClipDetected(), s.activeInputDeviceName()};
}

// The first match wins: a disabled or muted row stays grey even while its clip flag is set, and
// clipping outranks talkover. The talkover query names no microphone, so it colours either row
// that is enabled and unmuted.
QColor MicrophoneStripRow::rowColor() const
{
    const Readings r = readings();
    if (!r.enabled || r.muted) {
        return namedColor(NamedColor::secondaryLabel);
    }
    if (r.clip) {
        return namedColor(NamedColor::red);
    }
    if (m_service.isTalkoverActive()) {
        return namedColor(NamedColor::orange);
    }
    return namedColor(r.signal ? NamedColor::green : NamedColor::secondaryLabel);
}

// A microphone whose device went says so before anything else: its meters and flags at rest
// would otherwise read as a microphone ready for air. "Mic live, program ducked" only while the
// program really is ducked: talk detected with ducking off, or at a strength of 0 dB, leaves the
// program up.
QString MicrophoneStripRow::statusText() const
{
    const QString lost = m_service.deviceLossText(m_second ? CaptureMicrophone::second : CaptureMicrophone::main);
    if (!lost.isEmpty()) {
        return lost;
    }
    // From here the order matches rowColor, so text and colour agree: a row that is muted and
    // clipping reads "Muted" in grey.
    const Readings r = readings();
    if (!r.enabled) {
        return QStringLiteral("Input disabled");
    }
    if (r.muted) {
        return QStringLiteral("Muted");
    }
    if (r.clip) {
        return QStringLiteral("Input clipping");
    }
    if (m_service.isTalkoverActive()) {
        return m_service.isProgramDucked() ? QStringLiteral("Mic live, program ducked") : QStringLiteral("Mic live");
    }
    return r.signal ? QStringLiteral("Mic live") : QStringLiteral("Mic armed");
}

// What the configuration does while this microphone is live: a dip of 0 dB is no dip.
QString MicrophoneStripRow::duckingNoteText() const
{
    const bool ducks = !readings().muted && m_settings.micDuckingEnabled() && m_settings.micDuckingStrength() > 0;
    return ducks ? QStringLiteral("Program ducked while mic is live") : QStringLiteral("Program normal");
}

// A microphone whose device (or the whole sound server) went reads "Lost" until it is back,
// unless another input talks over the program in its place.
QString MicrophoneStripRow::stateBadgeText() const
{
    // A muted row skips this even during a talkover and goes on to "Lost" or "Standby".
    if (m_service.isTalkoverActive() && !readings().muted) {
        return QStringLiteral("Talkover");
    }
    if (!m_service.deviceLossText(m_second ? CaptureMicrophone::second : CaptureMicrophone::main).isEmpty()) {
        return QStringLiteral("Lost");
    }
    return QStringLiteral("Standby");
}

bool MicrophoneStripRow::isClipBadgeShown() const
{
    // Follows the clip flag alone; muting the row does not hide the badge.
    return readings().clip;
}

QString MicrophoneStripRow::gainText() const
{
    return QString::asprintf("%.1f dB", readings().gainDB);
}

QString MicrophoneStripRow::gainLabelText() const
{
    return readings().gainDB > 0.0 ? QStringLiteral("Makeup") : QStringLiteral("Unity");
}

// Brings every changing part of the row in line with the current readings. It writes nothing to
// the settings, so it can run on each change notice without setting off another.
void MicrophoneStripRow::refresh()
{
    const Readings r = readings();
    const QColor color = rowColor();
    const QString symbol = r.muted ? QStringLiteral("mic.slash.fill") : (m_second ? QStringLiteral("mic.badge.plus") : QStringLiteral("mic.fill"));
    static_cast<RowIcon*>(m_icon)->show(color, symbol);
    const QString badge = stateBadgeText();
    // The colour is picked by comparing the badge text, so these words must match those of
    // stateBadgeText exactly; an unmatched one turns grey. The comparison uses the text before
    // styleBadge capitalises it.
    const NamedColor badgeColor = badge == QStringLiteral("Talkover") ? NamedColor::orange
        : badge == QStringLiteral("Lost")                            ? NamedColor::red
                                                                     : NamedColor::secondaryLabel;
    styleBadge(m_stateBadge, badge, namedColor(badgeColor));
    m_clipBadge->setVisible(r.clip);
    m_device->setText(r.deviceName);
    m_status->setText(statusText());

    const bool makeup = r.gainDB > 0.0;
    const QColor gainColor = namedColor(makeup ? NamedColor::orange : NamedColor::secondaryLabel);
    m_gainReadout->setText(gainText());
    TypeScale::setTextColor(m_gainReadout, gainColor);
    m_gainLabel->setText(gainLabelText());
    TypeScale::setTextColor(m_gainLabel, gainColor);
    QPalette sliderPalette = m_slider->palette();
    sliderPalette.setColor(QPalette::Highlight, namedColor(makeup ? NamedColor::orange : NamedColor::accent));
    m_slider->setPalette(sliderPalette);
    m_slider->setEnabled(r.enabled);
    {
        // A value set elsewhere moves the slider without writing back.
        const QSignalBlocker blocker(m_slider);
        // Rounds to the nearest half decibel: 3.5 dB puts the slider at 7, and so does 3.3 dB,
        // while the readout still says 3.3. Were the signal not blocked, that rounding would
        // overwrite the stored gain with 3.5.
        m_slider->setValue(int(std::lround(r.gainDB * 2)));
    }
    m_meter->setValues({r.level, r.peak, r.signal, r.clip});

    const QString name = m_second ? QStringLiteral("Mic 2") : QStringLiteral("Mic 1");
    m_mute->setText((r.muted ? QStringLiteral("Unmute ") : QStringLiteral("Mute ")) + name);
    ReservedWidth::holdForTexts(*m_mute, {QStringLiteral("Unmute ") + name, QStringLiteral("Mute ") + name});
    m_mute->setDefault(r.muted);
    m_mute->setEnabled(r.enabled);
    m_duckingNote->setText(duckingNoteText());
}

// Turns slider units back into decibels, so position 7 writes 3.5 dB. The refresh at the end
// cannot call this method again, because it moves the slider with its signals blocked.
void MicrophoneStripRow::writeGain(int sliderValue)
{
    const double gain = sliderValue / 2.0;
    if (m_second) {
        m_settings.setSecondInputGainDB(gain);
    } else {
        m_settings.setInputGainDB(gain);
    }
    refresh(); // a gain the settings held back moves the slider back at once
}

// Flips the stored flag and leaves the display alone; the row changes when the strip, which
// watches the settings, refreshes it.
void MicrophoneStripRow::toggleMute()
{
    if (m_second) {
        m_settings.setSecondInputMuted(!m_settings.secondInputMuted());
    } else {
        m_settings.setInputMuted(!m_settings.inputMuted());
    }
}

} // namespace kestovane
