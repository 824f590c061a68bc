#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace kestovane {

// Plain text that wraps onto as many lines as the width needs and is never cut: lines break at
// word boundaries and, where a single word is wider than the label, inside the word (a QLabel
// would let such a word run out of its box). The height follows the width.
class WrappingTextLabel final : public QWidget {
    Q_OBJECT
public:
    explicit WrappingTextLabel(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setTextColor(const QColor& color);
    // The number of lines the text takes at the current width.
    int lineCount() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Layout;
    Layout layoutAt(int width) const;

    QString m_text;
    QColor m_color;
};

} // namespace kestovane
