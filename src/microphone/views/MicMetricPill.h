#pragma once

#include <QWidget>

class QLabel;

namespace kestovane {

// A small labelled value box: the title over the value, on the control background. Main thread.
class MicMetricPill final : public QWidget {
    Q_OBJECT
public:
    MicMetricPill(const QString& title, const QString& value, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString title() const;
    QString value() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_value;
};

} // namespace kestovane
