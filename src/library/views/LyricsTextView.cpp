/*
 * Shows lyrics in a read-only text box that grows with its text: each resize measures the wrapped
 * document at the viewport's width and fixes the widget to that height, so the box needs no scroll
 * bars of its own.
 */
#include "library/views/LyricsTextView.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace kestovane {

LyricsTextView::LyricsTextView(const QString& lyrics, QWidget* parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QFont font = this->font();
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    setFont(font);
    document()->setDocumentMargin(0);
    setPlainText(lyrics);
    // The spacing is merged into the blocks that exist now, so this must come after
    // setPlainText().
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(kExtraLineSpacing, QTextBlockFormat::LineDistanceHeight);
    all.mergeBlockFormat(spacing);
}

int LyricsTextView::heightForWidth(int width) const
{
    // Measured on a copy, since setting a width on the shown document would lay it out anew.
    QTextDocument* measured = document()->clone();
    measured->setTextWidth(width);
    const int height = int(std::ceil(measured->size().height()));
    delete measured;
    return height + 2;
}

QSize LyricsTextView::sizeHint() const
{
    const int width = std::max(200, this->width());
    return QSize(width, heightForWidth(width));
}

void LyricsTextView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    const int wanted = heightForWidth(viewport()->width());
    // Fixing the height causes another resize; this comparison ends the round.
    if (height() != wanted) {
        setFixedHeight(wanted);
    }
}

} // namespace kestovane
