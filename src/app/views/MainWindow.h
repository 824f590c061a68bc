#pragma once

#include <QMainWindow>
#include <QPointer>

class QStackedWidget;

namespace kestovane {

class KestovaneApp;
class SettingsWindow;

// The main window: one page per screen of the application's root (the launch notice, onboarding,
// the loading view, the main content), switched whenever the root's screen changes. Its first
// show wires the services; once laid out it reports itself as the primary window.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(KestovaneApp& app, QWidget* parent = nullptr);
    ~MainWindow() override;

    QWidget* currentPage() const;
    // Opens the settings window, making it on first use.
    SettingsWindow* openSettingsWindow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    QWidget* pageForCurrentScreen();

    KestovaneApp& m_app;
    QStackedWidget* m_pages = nullptr;
    QPointer<QWidget> m_notice;
    QPointer<QWidget> m_onboarding;
    QPointer<QWidget> m_loading;
    QPointer<QWidget> m_main;
    QPointer<SettingsWindow> m_settingsWindow;
    bool m_wasShown = false;
};

} // namespace kestovane
