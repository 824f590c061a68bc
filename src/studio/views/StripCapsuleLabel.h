#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace kestovane {

// A one-line label on a capsule, padded 8 points left and right and 4 above and below: the strip's
// badges ("ON AIR", "MUSIC": 10-point black monospaced text in the badge colour on that colour at
// 0.16) and chips (a symbol and caption text in the secondary colour on white at 0.055). The text
// is plain and cut at its end when the capsule is given less than it needs. Main thread only.
class StripCapsuleLabel final : public QWidget {
    Q_OBJECT
public:
    static StripCapsuleLabel* badge(const QString& text, const QColor& color, QWidget* parent = nullptr);
    static StripCapsuleLabel* chip(const QString& symbol, QWidget* parent = nullptr);
    // The artwork's "LIVE" pill: a red dot and the text on black at 0.62, padded 5 points above and below.
    static StripCapsuleLabel* livePill(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // A badge's colour: its text and, at 0.16, its capsule.
    void setBadgeColor(const QColor& color);
    QColor textColor() const { return m_textColor; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit StripCapsuleLabel(QWidget* parent);

    QString m_text;
    QString m_symbol;
    QFont m_font;
    QColor m_textColor;
    QColor m_fill;
    QColor m_dotColor; // invalid: no dot
    int m_padY = 4;
};

} // namespace kestovane
