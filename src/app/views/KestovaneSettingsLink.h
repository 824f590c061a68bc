#pragma once

#include <QAbstractButton>

namespace kestovane {

// A plain button that opens the application's settings window: the gear symbol in the secondary
// colour on a faint rounded background. It asks the main window that hosts it.
// Main thread only.
class KestovaneSettingsLink final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSymbolSize = 14;
    static constexpr int kPadding = 6;

    explicit KestovaneSettingsLink(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openSettings();
};

} // namespace kestovane
