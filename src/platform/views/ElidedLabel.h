#pragma once

#include <QString>
#include <QWidget>

namespace kestovane {

// One line of plain text (or a set number of lines) that is cut with an ellipsis (in the middle by
// default) when the width it is given is too small, instead of growing its window. The full text
// stays readable through text() and the tooltip.
class ElidedLabel final : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setElideMode(Qt::TextElideMode mode);
    // The lines the text may wrap onto, the last one cut; the label is always as high as they are.
    void setLineCount(int lines);
    // The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int linesHeight() const;

    QString m_text;
    Qt::TextElideMode m_mode = Qt::ElideMiddle;
    int m_lines = 1;
};

} // namespace kestovane
