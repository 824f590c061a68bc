#pragma once

#include <QWidget>

class QLabel;

namespace kestovane {

// A small labelled time under the track editor's waveform: the caption in capitals over the value
// in the pill's colour, on the control background.
class TimeReadoutPill final : public QWidget {
    Q_OBJECT
public:
    TimeReadoutPill(const QString& caption, const QColor& color, QWidget* parent = nullptr);

    void setValue(const QString& text);
    QString value() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_value = nullptr;
};

} // namespace kestovane
