/*
 * Builds the empty log's placeholder and passes on what is dropped on it. The drag events leave
 * the decision to PlayoutLogDropHandler's static helpers, and a drop with plain text goes out
 * through onDrop.
 */
#include "playout/views/PlayoutLogEmptyView.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "playout/views/PlayoutLogDropHandler.h"
#include "platform/views/TypeScale.h"

#include <QDropEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace kestovane {

namespace {

QLabel* centredLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    QLabel* label = TypeScale::label(text, TextStyle{pixelSize, weight}, color, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

PlayoutLogEmptyView::PlayoutLogEmptyView(QWidget* parent)
    : QWidget(parent)
{
    // Qt sends a widget no drag or drop events without this.
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->setContentsMargins(32, 0, 32, 0);
    // This stretch and the equal one at the end share the spare height, which keeps the symbol and
    // texts vertically centred.
    column->addStretch(1);

    auto* symbol = new QLabel(this);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(SymbolIcons::pixmap(QStringLiteral("list.bullet.rectangle"), QSize(48, 48),
        namedColor(NamedColor::secondaryLabel, 0.5), 2.0));
    column->addWidget(symbol);
    column->addWidget(centredLabel(QStringLiteral("Playout Log Empty"), 13, QFont::Bold,
        namedColor(NamedColor::secondaryLabel), this));
    column->addWidget(centredLabel(QStringLiteral("Select a song or imaging item and press Ctrl+Return to add it."), 10,
        QFont::Normal, namedColor(NamedColor::secondaryLabel, 0.7), this));
    column->addStretch(1);
}

void PlayoutLogEmptyView::dragEnterEvent(QDragEnterEvent* event)
{
    PlayoutLogDropHandler::acceptPlainText(*event);
}

// Moves are answered like the enter event, so acceptance rests on the same test throughout the
// drag.
void PlayoutLogEmptyView::dragMoveEvent(QDragMoveEvent* event)
{
    PlayoutLogDropHandler::acceptPlainText(*event);
}

void PlayoutLogEmptyView::dropEvent(QDropEvent* event)
{
    QByteArray data = PlayoutLogDropHandler::takePlainText(*event);
    // Empty data means the drop was not accepted, so there is nothing to report.
    if (data.isEmpty()) {
        return;
    }
    if (onDrop) {
        // The whole drop travels as a list of one item, the form insertDroppedProviders() also
        // takes.
        onDrop({std::move(data)});
    }
}

} // namespace kestovane
