#include "playout/views/PlayoutLogEmptyView.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "playout/PlayoutDragPayload.h"

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

namespace kestovane {

namespace {

QLabel* textLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
    return label;
}

} // namespace

PlayoutLogEmptyView::PlayoutLogEmptyView(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->setContentsMargins(32, 0, 32, 0);
    column->addStretch(1);

    auto* symbol = new QLabel(this);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(SymbolIcons::pixmap(QStringLiteral("list.bullet.rectangle"), QSize(48, 48),
        namedColor(NamedColor::secondaryLabel, 0.5), 2.0));
    column->addWidget(symbol);
    column->addWidget(textLabel(QStringLiteral("Playout Log Empty"), 13, QFont::Bold,
        namedColor(NamedColor::secondaryLabel), this));
    column->addWidget(textLabel(QStringLiteral("Select a song or imaging item and press Ctrl+Return to add it."), 10,
        QFont::Normal, namedColor(NamedColor::secondaryLabel, 0.7), this));
    column->addStretch(1);
}

void PlayoutLogEmptyView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!dragPayloadData(*event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void PlayoutLogEmptyView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!dragPayloadData(*event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void PlayoutLogEmptyView::dropEvent(QDropEvent* event)
{
    QByteArray data = dragPayloadData(*event->mimeData());
    if (data.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    if (onDrop) {
        onDrop({std::move(data)});
    }
}

} // namespace kestovane
