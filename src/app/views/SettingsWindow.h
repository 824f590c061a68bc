#pragma once

#include <QRect>
#include <QWidget>

#include <functional>

namespace kestovane {

class KestovaneApp;

// The settings window: a top-level window of its own, made on first open. Each time it is shown
// it is made resizable with a minimum of kMinimumWidth x kMinimumHeight; the first time it is also
// centred on the available area of its screen. Its pages come with the settings work.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 860;
    static constexpr int kMinimumHeight = 620;

    // The available area of the screen to centre on; an empty rectangle when there is none.
    using ScreenArea = std::function<QRect(const QWidget& window)>;

    explicit SettingsWindow(KestovaneApp& app, QWidget* parent = nullptr);

    void setScreenArea(ScreenArea screenArea) { m_screenArea = std::move(screenArea); }
    bool didPrepareWindow() const { return m_didPrepareWindow; }
    // The window's preparation; runs when the window is shown.
    void prepareSettingsWindow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void centerWindowOnScreen();

    ScreenArea m_screenArea;
    bool m_didPrepareWindow = false;
};

} // namespace kestovane
