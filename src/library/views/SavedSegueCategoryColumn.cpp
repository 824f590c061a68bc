/*
 * Draws the category column by hand and turns clicks into a choice on the library model. Painting
 * and hit testing both take their geometry from rowRect(), so a row reacts exactly where it is
 * drawn. The widget keeps no selection of its own: a click sets the category on the model, and the
 * model's change signals bring the repaint. The model is held by reference and must outlive the
 * column.
 */
#include "library/views/SavedSegueCategoryColumn.h"

#include "library/views/SavedSeguesLibraryModel.h"
#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"

#include <QMouseEvent>
#include <QPainter>

namespace kestovane {
namespace {

constexpr int kTitleTop = 20;
constexpr int kTitleHeight = 14;
constexpr int kTitleBottom = 8;
constexpr int kRowHeight = 32;
constexpr int kRowInsetX = 14;
constexpr int kSymbolBox = 20;
constexpr int kSpacing = 10;
constexpr TextStyle kSubheadline{12};

} // namespace

SavedSegueCategoryColumn::SavedSegueCategoryColumn(SavedSeguesLibraryModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Both signals must have the same signature for this loop to compile. The update() overload
    // without arguments is picked because QWidget has several.
    for (auto signal : {&SavedSeguesLibraryModel::storeChanged, &SavedSeguesLibraryModel::selectedCategoryChanged}) {
        connect(&m_model, signal, this, qOverload<>(&QWidget::update));
    }
}

QSize SavedSegueCategoryColumn::sizeHint() const
{
    // The title block takes 20 + 14 + 8 = 42 pixels and the five rows 160, which makes a height of
    // 202.
    return QSize(190, kTitleTop + kTitleHeight + kTitleBottom + kRowHeight * int(SavedSegueCategories::allCases.size()));
}

QRect SavedSegueCategoryColumn::rowRect(SavedSegueCategory category) const
{
    // The enumerator's value is the row number, so the enum and allCases must keep the same order.
    // Songs has value 3 and starts at 42 + 3 * 32 = 138. The last pixel column is left out for the
    // divider.
    return QRect(0, kTitleTop + kTitleHeight + kTitleBottom + int(category) * kRowHeight, width() - 1, kRowHeight);
}

void SavedSegueCategoryColumn::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        for (SavedSegueCategory category : SavedSegueCategories::allCases) {
            if (rowRect(category).contains(event->position().toPoint())) {
                m_model.setSelectedCategory(category);
                // Returning here keeps the press accepted; a press that hits no row goes on to
                // QWidget, which ignores it so that the parent can have it.
                return;
            }
        }
    }
    QWidget::mousePressEvent(event);
}

void SavedSegueCategoryColumn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), namedColor(NamedColor::controlBackground));
    painter.fillRect(QRect(width() - 1, 0, 1, height()), dividerColor());

    painter.setFont(TypeScale::font(TypeScale::caption.weighted(QFont::DemiBold)));
    painter.setPen(namedColor(NamedColor::secondaryLabel));
    painter.drawText(QRect(16, kTitleTop, width() - 32, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("SAVED"));

    const QFont countFont = TypeScale::font(TypeScale::caption.digits());
    for (SavedSegueCategory category : SavedSegueCategories::allCases) {
        const QRect row = rowRect(category);
        const QColor color = SavedSegueCategories::color(category);
        const bool selected = m_model.selectedCategory() == category;
        if (selected) {
            QColor fill = color;
            fill.setAlphaF(0.14f);
            painter.fillRect(row, fill);
        }
        // In a column 190 wide the row is 189 wide, and the content runs from x = 14 to 174.
        const QRect content = row.adjusted(kRowInsetX, 8, -kRowInsetX, -8);
        QRectF symbol(0, 0, 13, 13);
        symbol.moveCenter(QPointF(content.left() + kSymbolBox / 2.0, content.center().y() + 0.5));
        SymbolIcons::paint(painter, symbol, SavedSegueCategories::symbol(category), color);

        const QString count = QString::number(m_model.categoryCount(category));
        // Measured with the font it is drawn in, since the name's width below depends on it.
        const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
        painter.setFont(countFont);
        painter.setPen(namedColor(NamedColor::secondaryLabel));
        // QRect::right() is the last pixel inside, hence the + 1: a count 14 wide covers 161 to
        // 174.
        painter.drawText(QRect(content.right() - countWidth + 1, content.top(), countWidth, content.height()),
            Qt::AlignRight | Qt::AlignVCenter, count);

        const QFont nameFont = TypeScale::font(selected ? kSubheadline.weighted(QFont::DemiBold) : kSubheadline);
        painter.setFont(nameFont);
        painter.setPen(namedColor(NamedColor::primaryLabel));
        const int nameLeft = content.left() + kSymbolBox + kSpacing;
        // The name gets what the symbol and count leave over: with the numbers above, 174 - 14 -
        // 10 - 44 = 106 pixels, and a longer name is elided.
        const QRect name(nameLeft, content.top(), content.right() - countWidth - kSpacing - nameLeft, content.height());
        painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            QFontMetrics(nameFont).elidedText(SavedSegueCategories::rawValue(category), Qt::ElideRight, name.width()));
    }
}

} // namespace kestovane
