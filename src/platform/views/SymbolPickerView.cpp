/*
 * Shows symbols as a grid of buttons over a line edit, with the line edit's text as the single
 * record of the choice. A cell click, typing and setSymbol() all change that text, and its
 * textChanged signal then restyles the cells and emits symbolChanged(). m_cells and m_options run
 * in the same order, so one index serves both.
 */
#include "platform/views/SymbolPickerView.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestovane {
namespace {


} // namespace

SymbolPickerView::SymbolPickerView(const QString& heading, QStringList options, const QString& symbol,
    const QColor& accent, Look look, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_look(look)
    , m_accent(accent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (!heading.isEmpty()) {
        auto* title = new QLabel(heading, this);
        QFont titleFont = title->font();
        if (m_look.headingPixelSize > 0) {
            titleFont.setPixelSize(m_look.headingPixelSize);
        }
        titleFont.setWeight(QFont::Medium);
        title->setFont(titleFont);
        column->addWidget(title);
    }
    // At least one column, because the cell positions below divide by this number.
    const int columns = qMax(1, m_look.columns);

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(8);
    const bool packed = m_look.packedCellSpacing >= 0;
    if (packed) {
        grid->setHorizontalSpacing(m_look.packedCellSpacing);
    }
    for (int i = 0; i < m_options.size(); ++i) {
        const QString option = m_options.at(i);
        auto* cell = new QToolButton(this);
        cell->setFixedSize(m_look.cellSize);
        cell->setAutoRaise(true);
        cell->setIconSize(QSize(m_look.symbolPixelSize, m_look.symbolPixelSize));
        cell->setToolTip(option);
        cell->setAccessibleName(option);
        // The option is captured by value, as the loop variable is gone by the time of a click.
        // Clicking the cell already chosen leaves the text as it is, so symbolChanged() is not
        // emitted.
        connect(cell, &QToolButton::clicked, this, [this, option] { m_field->setText(option); });
        // Cells fill row by row: with 7 columns, option 9 lands in row 1, column 2.
        grid->addWidget(cell, i / columns, i % columns, packed ? Qt::Alignment() : Qt::AlignCenter);
        m_cells.append(cell);
    }
    if (packed) {
        // This is the empty column after the last one used. Its stretch takes the spare width and
        // so holds the packed cells at the left.
        grid->setColumnStretch(columns, 1);
    }
    column->addLayout(grid);

    // The starting symbol is set before the signal is connected, so construction emits no
    // symbolChanged(). That is why restyle() is called by hand at the end.
    m_field = new QLineEdit(symbol, this);
    m_field->setPlaceholderText(QStringLiteral("Custom symbol name"));
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        restyle();
        emit symbolChanged(text);
    });
    column->addWidget(m_field);
    // A hidden field still holds the chosen name, which symbol() and restyle() read from it.
    m_field->setVisible(m_look.customField);
    restyle();
}

QString SymbolPickerView::symbol() const
{
    return m_field->text();
}

void SymbolPickerView::setSymbol(const QString& symbol)
{
    m_field->setText(symbol);
}

void SymbolPickerView::setAccent(const QColor& accent)
{
    m_accent = accent;
    restyle();
}

// Rebuilds the look of each cell from the field's text. Text that matches no option leaves all the
// cells unchosen.
void SymbolPickerView::restyle()
{
    const QString chosen = m_field->text();
    for (int i = 0; i < m_cells.size(); ++i) {
        const bool isChosen = m_options.at(i) == chosen;
        QColor ground = namedColor(NamedColor::secondaryLabel, 0.08);
        if (isChosen) {
            ground = m_accent;
            ground.setAlphaF(0.2f);
        }
        QToolButton* cell = m_cells.at(i);
        QString border = QStringLiteral("none");
        if (m_look.outlineChosen) {
            // The other cells get a transparent outline of the same width, so symbols do not shift
            // when the choice moves.
            QColor outline = Qt::transparent;
            if (isChosen) {
                outline = m_accent;
                outline.setAlphaF(0.45f);
            }
            border = QStringLiteral("1px solid ") + outline.name(QColor::HexArgb);
        }
        const QSize symbolSize(m_look.symbolPixelSize, m_look.symbolPixelSize);
        cell->setIcon(SymbolIcons::icon(m_options.at(i), namedColor(NamedColor::primaryLabel), symbolSize));
        // HexArgb keeps the alpha in the colour name; the default form would drop it and paint a
        // solid ground. An alpha of 0.2 is written as 33.
        cell->setStyleSheet(
            QStringLiteral("QToolButton { background: %1; border: %2; border-radius: 8px; }")
                .arg(ground.name(QColor::HexArgb), border));
        cell->setProperty(m_look.chosenProperty, isChosen);
    }
}

} // namespace kestovane
