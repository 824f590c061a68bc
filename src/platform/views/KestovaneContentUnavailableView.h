#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace kestovane {

// The empty state of a list that has nothing to show: a large symbol, a headline and an
// explanation beneath, centred in whatever space the caller gives it. Fixed when made; it has no
// actions and holds no state. Main thread only.
class KestovaneContentUnavailableView final : public QWidget {
    Q_OBJECT
public:
    KestovaneContentUnavailableView(const QString& title, const QString& systemImage, const QString& description,
        QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const QString& systemImage() const { return m_systemImage; }
    const QString& description() const { return m_description; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_symbol = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QString m_title;
    QString m_systemImage;
    QString m_description;
};

} // namespace kestovane
