#pragma once

#include <QHash>
#include <QPixmap>
#include <QWidget>

namespace kestovane {

// A short value text ("12.0 dB") in a fixed box, aligned to its trailing edge. It never asks its
// layout for room, and keeps each text it drew as a picture: a slider dragged back and forth
// over its few dozen values then redraws the readout by copying, not by setting text again.
// It is opaque, drawn on its palette's window colour: place it on a surface of that colour.
// Main thread only.
class ValueReadout final : public QWidget {
    Q_OBJECT
public:
    ValueReadout(QFont font, const QColor& color, QSize size, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPixmap picture(const QString& text);

    QString m_text;
    QHash<QString, QPixmap> m_pictures;
};

} // namespace kestovane
