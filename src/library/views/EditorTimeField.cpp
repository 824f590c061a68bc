/*
 * Shows one time value with an up and a down button that propose a new value 0.1 s away. A click
 * runs step, which clamps the proposal to the range last given to display and passes it to onStep.
 * The field does not change its own value: the owner of onStep has to call display again for the
 * new time to appear.
 */
#include "library/views/EditorTimeField.h"

#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "platform/views/ClipTimeText.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestovane {
namespace {

constexpr double kRangeTolerance = 1e-9;

QToolButton* makeStepButton(const QString& symbol, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(SymbolIcons::icon(symbol, namedColor(NamedColor::primaryLabel), QSize(9, 9)));
    button->setIconSize(QSize(9, 9));
    button->setFixedSize(20, 13);
    button->setFocusPolicy(Qt::NoFocus);
    // Holding a button down repeats its click, and each repeat is a full step through onStep.
    button->setAutoRepeat(true);
    return button;
}

} // namespace

EditorTimeField::EditorTimeField(const QString& caption, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    QLabel* label = TypeScale::label(caption, TextStyle{11, QFont::DemiBold}, namedColor(NamedColor::secondaryLabel), this);
    column->addWidget(label);

    auto* row = new QHBoxLayout;
    row->setSpacing(7);
    auto* stepper = new QVBoxLayout;
    stepper->setSpacing(0);
    m_up = makeStepButton(QStringLiteral("chevron.up"), this);
    m_down = makeStepButton(QStringLiteral("chevron.down"), this);
    stepper->addWidget(m_up);
    stepper->addWidget(m_down);
    row->addLayout(stepper);

    m_valueLabel = new QLabel(this);
    m_valueLabel->setFont(TypeScale::font(TextStyle{13, QFont::DemiBold}.digits()));
    m_valueLabel->setFixedWidth(kValueWidth);
    m_valueLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_valueLabel);
    column->addLayout(row);

    connect(m_up, &QToolButton::clicked, this, [this] { step(kStep); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-kStep); });
    // Both buttons start disabled, since a range from 0 to 0 has no room, until the owner calls
    // display.
    display(0, 0, 0);
}

void EditorTimeField::display(double value, double lower, double upper)
{
    m_value = value;
    m_lower = lower;
    // An upper bound below the lower one collapses to the lower, because std::clamp in step needs
    // the lower bound not to exceed the upper.
    m_upper = std::max(lower, upper);
    m_valueLabel->setText(formatClipTime(value));
    // Ranges come out of subtractions: a remainder far below a step is no room to step into.
    m_up->setEnabled(value < m_upper - kRangeTolerance);
    m_down->setEnabled(value > m_lower + kRangeTolerance);
}

void EditorTimeField::step(double delta)
{
    // The last step may be a short one: from 0.05 with a lower bound of 0, a step of -0.1 gives 0,
    // not -0.05. At the bound itself nothing changes, and onStep is not called.
    const double next = std::clamp(m_value + delta, m_lower, m_upper);
    if (std::abs(next - m_value) > kRangeTolerance && onStep) {
        onStep(next);
    }
}

} // namespace kestovane
