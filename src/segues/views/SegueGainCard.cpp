/*
 * Shows and edits one of the two gains held by SegueEditorModel. A slider move or a press of the
 * reset button goes through setGain to the model, and the model's stateChanged brings the result
 * back through refresh, which sets the titles, percentage and slider. The card keeps no copy of
 * the gain, so gain() reads the model each time. It holds the model by reference, so the model
 * must outlive the card.
 */
#include "segues/views/SegueGainCard.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "segues/SegueEditorModel.h"
#include "segues/views/SegueValueSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kestovane {

namespace {

// Black at alpha 20 of 255, about 8 %, so what lies behind the card still shows through.
const QColor kGainCardFill(0, 0, 0, 20);
constexpr double kCardCornerRadius = 8;
constexpr int kPercentWidth = 58;

} // namespace

SegueGainCard::SegueGainCard(SegueEditorModel& model, Which which, QWidget* parent)
    : RoundedPanel(kGainCardFill, kCardCornerRadius, parent)
    , m_model(model)
    , m_which(which)
{
    const QColor color = namedColor(which == Which::first ? NamedColor::blue : NamedColor::green);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setPixmap(SymbolIcons::pixmap(QStringLiteral("slider.horizontal.3"), QSize(12, 12), color, devicePixelRatioF()));
    m_title = TypeScale::label(QString(), TypeScale::caption.weighted(QFont::DemiBold), color, this);
    m_track = TypeScale::secondaryLabel(QString(), TypeScale::caption, this);
    m_track->setWordWrap(false);
    // Ignored drops the title's own width from the layout's sums, so a long track title cannot
    // widen the card; the label just takes the space left by its stretch of 1.
    m_track->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_percent = TypeScale::label(QString(), TypeScale::caption.digits().weighted(QFont::DemiBold), this);
    // The fixed width keeps the header from shifting as the text grows from "5%" to "1000%".
    m_percent->setFixedWidth(kPercentWidth);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->addWidget(m_icon);
    header->addWidget(m_title);
    header->addWidget(m_track, 1);
    header->addWidget(m_percent);
    column->addLayout(header);

    auto* controls = new QHBoxLayout();
    controls->setSpacing(8);
    m_slider = new SegueValueSlider(0, 10, 0.01, this);
    m_reset = new QPushButton(QStringLiteral("100%"), this);
    m_reset->setAutoDefault(false);
    m_reset->setToolTip(QStringLiteral("Reset gain"));
    m_reset->setFont(TypeScale::font(TypeScale::caption, m_reset->font()));
    controls->addWidget(m_slider, 1);
    controls->addWidget(m_reset);
    column->addLayout(controls);

    connect(m_slider, &SegueValueSlider::valueEdited, this, &SegueGainCard::setGain);
    connect(m_reset, &QPushButton::clicked, this, [this] { setGain(1.0); });
    connect(&m_model, &SegueEditorModel::stateChanged, this, &SegueGainCard::refresh);
    refresh();
}

// A gain of 1.256 becomes 125.6 and is shown as "126%"; halves round away from zero.
QString SegueGainCard::percentText(double gain)
{
    return QString::number(std::lround(gain * 100)) + QLatin1Char('%');
}

// The comparison is strict: exactly 1.0 keeps the secondary colour, and 1.01, the next slider
// step, is orange.
QColor SegueGainCard::percentColor(double gain)
{
    return namedColor(gain > 1.0 ? NamedColor::orange : NamedColor::secondaryLabel);
}

double SegueGainCard::gain() const
{
    return m_which == Which::first ? m_model.trackAGain() : m_model.trackBGain();
}

void SegueGainCard::setGain(double gain)
{
    if (m_which == Which::first) {
        m_model.setTrackAGain(gain);
    } else {
        m_model.setTrackBGain(gain);
    }
}

void SegueGainCard::refresh()
{
    const bool overlay = m_model.mode() == SegueSettings::Mode::overlay;
    const bool swapped = m_model.isTrackBOverlay();
    const bool first = m_which == Which::first;
    if (overlay) {
        m_title->setText(first ? QStringLiteral("Overlay Gain") : QStringLiteral("Underlay Gain"));
    } else {
        m_title->setText(first ? QStringLiteral("Track A Gain") : QStringLiteral("Track B Gain"));
    }
    // The first card names track A unless B is the overlay, and the second is its mirror: first
    // and swapped gives B, second and swapped gives A. Only the track title swaps; gain() and
    // setGain go by m_which alone.
    const bool showsA = first != swapped;
    m_track->setText(showsA ? m_model.trackA().title : m_model.trackB().title);
    m_percent->setText(percentText(gain()));
    TypeScale::setTextColor(m_percent, percentColor(gain()));
    m_slider->showValue(gain());
}

} // namespace kestovane
