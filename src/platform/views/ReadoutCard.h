#pragma once

#include <QFrame>

class QLabel;

namespace kestovane {

// A small card of an upper-case label over a monospaced value in the card's colour, on the
// control background: the trim and length readouts of the clip editors.
class ReadoutCard final : public QFrame {
    Q_OBJECT
public:
    ReadoutCard(const QString& label, const QColor& color, QWidget* parent = nullptr);

    void setValue(const QString& value);
    void setColor(const QColor& color);
    QString labelText() const;
    QString valueText() const;

private:
    QLabel* m_label;
    QLabel* m_value;
};

} // namespace kestovane
