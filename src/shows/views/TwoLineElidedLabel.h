#pragma once

#include <QLabel>
#include <QString>

namespace kestovane {

// Plain text wrapped on at most two lines; what does not fit ends in an ellipsis on the second
// line. The full text stays in `fullText()`. Main thread only.
class TwoLineElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit TwoLineElidedLabel(const QString& text, QWidget* parent = nullptr);

    const QString& fullText() const { return m_fullText; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();

    QString m_fullText;
};

} // namespace kestovane
