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

constexpr int kColumns = 7;
constexpr QSize kSymbolSize(18, 18);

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
    auto* title = new QLabel(heading, this);
    QFont titleFont = title->font();
    if (m_look.headingPixelSize > 0) {
        titleFont.setPixelSize(m_look.headingPixelSize);
    }
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    column->addWidget(title);

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(8);
    const bool packed = m_look.packedCellSpacing >= 0;
    if (packed) {
        grid->setHorizontalSpacing(m_look.packedCellSpacing);
    }
    for (int i = 0; i < m_options.size(); ++i) {
        const QString option = m_options.at(i);
        auto* cell = new QToolButton(this);
        cell->setFixedSize(34, 34);
        cell->setAutoRaise(true);
        cell->setIconSize(kSymbolSize);
        cell->setToolTip(option);
        cell->setAccessibleName(option);
        connect(cell, &QToolButton::clicked, this, [this, option] { m_field->setText(option); });
        grid->addWidget(cell, i / kColumns, i % kColumns, packed ? Qt::Alignment() : Qt::AlignCenter);
        m_cells.append(cell);
    }
    if (packed) {
        grid->setColumnStretch(kColumns, 1);
    }
    column->addLayout(grid);

    m_field = new QLineEdit(symbol, this);
    m_field->setPlaceholderText(QStringLiteral("Custom symbol name"));
    connect(m_field, &QLineEdit::textChanged, this, &SymbolPickerView::restyle);
    column->addWidget(m_field);
    restyle();
}

QString SymbolPickerView::symbol() const
{
    return m_field->text();
}

void SymbolPickerView::setAccent(const QColor& accent)
{
    m_accent = accent;
    restyle();
}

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
        cell->setIcon(SymbolIcons::icon(m_options.at(i), namedColor(NamedColor::primaryLabel), kSymbolSize));
        cell->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 8px; }")
                                .arg(ground.name(QColor::HexArgb)));
        cell->setProperty(m_look.chosenProperty, isChosen);
    }
}

} // namespace kestovane
