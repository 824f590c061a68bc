#pragma once

#include <QWidget>

class QLabel;

namespace kestovane {

// The row above a slider: its title at the left and its value at the right, formatted with a
// printf format of one floating-point conversion ("%+.1f dB"). A scale multiplies the value first
// (1000 shows seconds as "%.0f ms"). The value text follows setValue(), so it changes while the
// slider below is dragged. Shared by the microphone editor and the hotspot pad editor.
class SliderHeader final : public QWidget {
    Q_OBJECT
public:
    SliderHeader(const QString& title, const QString& format, double scale = 1.0, QWidget* parent = nullptr);

    void setValue(double value);
    QString title() const;
    QString valueText() const;
    // The format applied to value × scale.
    static QString formatted(const QString& format, double value, double scale = 1.0);

private:
    const QByteArray m_format;
    const double m_scale;
    QLabel* m_title;
    QLabel* m_value;
};

// The header of a value kept in seconds, shown in milliseconds ("%.0f ms" of value × 1000).
SliderHeader* millisecondSliderHeader(const QString& title, QWidget* parent = nullptr);

} // namespace kestovane
