/*
 * Builds the popup that lists the stored preflight checks and edits the silence threshold and the
 * auto-advance switch. A click goes straight to the OnAirSafetyCenter, whose change signals bring
 * the new value back through syncThreshold, the checkbox lambda or rebuildRows, so the controls
 * also follow changes made elsewhere. The constructor connects those signals and then fills the
 * controls once by hand, since a signal reports only later changes. Setting a control from code
 * must not write to the centre again; the choice of signal and a comparison see to that.
 */
#include "studio/views/PreflightPopover.h"

#include "platform/views/ScreenFit.h"

#include "platform/views/NamedColor.h"
#include "platform/views/StyleSheetColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "studio/OnAirSafetyCenter.h"
#include "studio/views/SafetyBannerTexts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>

#include <array>

namespace kestovane {

const QString PreflightPopover::kAutoAdvanceHelp = QStringLiteral(
    "While the log plays or a stream is live, skips to the next item once the program has been silent for the "
    "chosen time. Any silence counts, also one caused by the sound server stalling, so a short stall can skip "
    "the song on air.");
namespace {

struct SilenceChoice {
    const char* title;
    double seconds;
};
// The order counts: the constructor adds the buttons in this order and syncThreshold pairs entry n
// with button n, so 10.0 belongs to the second button.
constexpr std::array<SilenceChoice, 3> kSilenceChoices{{{"5s", 5.0}, {"10s", 10.0}, {"15s", 15.0}}};

// One check: its level symbol, then its title over its wrapping detail, on a faint tint of the
// level's colour.
class CheckRow final : public QWidget {
public:
    // Reads the check once and keeps only the tint, so a changed check needs a new row, which
    // rebuildRows makes.
    CheckRow(const OnAirSafetyCheck& check, QWidget* parent) : QWidget(parent), m_tint(SafetyBannerTexts::levelColor(check.level))
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(8);
        auto* symbol = new QLabel(this);
        // Wider than the 13-point symbol and the same in each row, so the titles line up whatever
        // the symbol's shape.
        symbol->setFixedWidth(18);
        symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        symbol->setPixmap(SymbolIcons::pixmap(SafetyBannerTexts::levelSymbol(check.level), QSize(13, 13), m_tint, devicePixelRatioF()));
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(TypeScale::label(check.title, TypeScale::caption.weighted(QFont::DemiBold), this));
        texts->addWidget(TypeScale::secondaryLabel(check.detail, TypeScale::caption, this));
        row->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_tint;
        fill.setAlphaF(0.08f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, fill);
    }

private:
    QColor m_tint;
};

} // namespace

// The centre is kept by reference and read again in the slots, so it must outlive the popup.
PreflightPopover::PreflightPopover(OnAirSafetyCenter& center, QWidget* parent)
    : QWidget(parent, Qt::Popup), m_center(center)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, namedColor(NamedColor::panelBackground));
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->addWidget(TypeScale::label(QStringLiteral("Preflight"), TypeScale::headline, this));
    header->addStretch(1);
    header->addWidget(TypeScale::label(QStringLiteral("Silence"), TypeScale::caption, namedColor(NamedColor::secondaryLabel), this));
    auto* picker = new QWidget(this);
    picker->setFixedWidth(140);
    picker->setAccessibleName(QStringLiteral("Silence"));
    // The chosen segment in the accent colour, as a segmented control shows it.
    picker->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 0; border: 1px solid %1; background: %2; }"
                                         "QPushButton:checked { background: %3; color: white; }")
            .arg(styleSheetColor(namedColor(NamedColor::separator)), styleSheetColor(namedColor(NamedColor::controlBackground)),
                styleSheetColor(namedColor(NamedColor::accent))));
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_silence = new QButtonGroup(this);
    for (const SilenceChoice& choice : kSilenceChoices) {
        auto* button = new QPushButton(QString::fromLatin1(choice.title), picker);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::TabFocus);
        segments->addWidget(button, 1);
        m_silence->addButton(button);
        // setChecked does not emit clicked, so syncThreshold can move the check mark without
        // writing the threshold back.
        connect(button, &QPushButton::clicked, this, [this, seconds = choice.seconds] { m_center.setSilenceThresholdSeconds(seconds); });
    }
    header->addWidget(picker);
    column->addLayout(header);

    m_autoAdvance = new QCheckBox(QStringLiteral("Auto-advance on silence"), this);
    m_autoAdvance->setToolTip(kAutoAdvanceHelp);
    connect(m_autoAdvance, &QCheckBox::toggled, this, [this](bool on) {
        // toggled also fires when the box is set from code. The centre then already holds that
        // value, and the comparison ends the round trip there.
        if (on != m_center.autoAdvanceEnabled()) {
            m_center.setAutoAdvanceEnabled(on);
        }
    });
    column->addWidget(m_autoAdvance);

    auto* scroll = new QScrollArea(this);
    scroll->setFixedSize(kListWidth, kListHeight);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the width left for the wrapping details does not depend on how many checks
    // there are.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_rowHost = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_rowHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    scroll->setWidget(m_rowHost);
    column->addWidget(scroll);

    connect(&m_center, &OnAirSafetyCenter::silenceThresholdSecondsChanged, this, &PreflightPopover::syncThreshold);
    connect(&m_center, &OnAirSafetyCenter::autoAdvanceEnabledChanged, this,
        [this] { m_autoAdvance->setChecked(m_center.autoAdvanceEnabled()); });
    connect(&m_center, &OnAirSafetyCenter::preflightChecksChanged, this, &PreflightPopover::rebuildRows);
    syncThreshold();
    m_autoAdvance->setChecked(m_center.autoAdvanceEnabled());
    rebuildRows();
}

void PreflightPopover::showBelow(QWidget* anchor)
{
    // The width is read just below to align the right edges, so the layout's size has to be
    // applied before the first show.
    adjustSize();
    const QPoint corner = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height()));
    // With the anchor's bottom right corner at x 1000 and a popup 448 wide, the left edge is asked
    // for at 552; ScreenFit may then shift it to suit the anchor's screen.
    move(ScreenFit::fitted(QRect(QPoint(corner.x() - width(), corner.y()), size()), ScreenFit::availableArea(*anchor)).topLeft());
    show();
}

QAbstractButton* PreflightPopover::silenceChoice(const QString& title) const
{
    for (QAbstractButton* button : m_silence->buttons()) {
        if (button->text() == title) {
            return button;
        }
    }
    return nullptr;
}

QList<QWidget*> PreflightPopover::checkRows() const
{
    QList<QWidget*> rows;
    for (int index = 0; index < m_rows->count(); ++index) {
        // The stretch that rebuildRows puts last is a layout item without a widget and is skipped
        // here.
        if (QWidget* row = m_rows->itemAt(index)->widget()) {
            rows.append(row);
        }
    }
    return rows;
}

void PreflightPopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Sent whichever way the popup was hidden, by a click outside or by a call to hide.
    emit closed();
}

// An exclusive group refuses to uncheck its checked button, so exclusivity is off while the states
// are set. Otherwise a change from 5 to 7 seconds would leave "5s" checked.
void PreflightPopover::syncThreshold()
{
    // A stored threshold that is none of the three choices leaves all three unchecked.
    m_silence->setExclusive(false);
    const double seconds = m_center.silenceThresholdSeconds();
    for (std::size_t index = 0; index < kSilenceChoices.size(); ++index) {
        // Compared exactly: 10.0 checks the second button, 10.5 checks none.
        m_silence->buttons().at(int(index))->setChecked(kSilenceChoices[index].seconds == seconds);
    }
    // On again before the next click, so that choosing one segment unchecks the others.
    m_silence->setExclusive(true);
}

void PreflightPopover::rebuildRows()
{
    // Deleting a layout item leaves its widget alive, so both are deleted. The stretch goes too
    // (its widget is null, which delete accepts); after three checks the loop takes four items.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const OnAirSafetyCheck& check : m_center.preflightChecks()) {
        m_rows->addWidget(new CheckRow(check, m_rowHost));
    }
    // Takes up the spare height, so a short list stays at the top with its rows unstretched.
    m_rows->addStretch(1);
}

} // namespace kestovane
