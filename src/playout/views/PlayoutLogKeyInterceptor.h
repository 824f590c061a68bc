#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

namespace kestovane {

// The log's six keys, wherever the keyboard focus is in the log panel's window, except while the
// operator types or selects text: Up, Down, Ctrl+Up, Ctrl+Down, Ctrl+Backspace and Ctrl+Shift+S.
// Modifiers are compared exactly over Shift, Ctrl, Alt and Meta (the keypad flag is ignored, so
// keypad arrows act too). A bound key is consumed even when its callback is empty. Ctrl+Shift+S
// is taken at the shortcut-override stage, so a menu shortcut with the same keys never fires as
// well.
//
// It is an application event filter installed while its host (the panel) is shown and removed
// when the host is hidden or leaves its window. Main thread only.
class PlayoutLogKeyInterceptor final : public QObject {
    Q_OBJECT
public:
    explicit PlayoutLogKeyInterceptor(QWidget& host);
    ~PlayoutLogKeyInterceptor() override;

    std::function<void()> onUpArrow;
    std::function<void()> onDownArrow;
    std::function<void()> onCommandUpArrow;
    std::function<void()> onCommandDownArrow;
    std::function<void()> onCommandDelete;
    std::function<void()> onSetSeguePoint;

    bool isInstalled() const { return m_installed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The callback a key event is bound to, or null when the key is not bound.
    std::function<void()>* boundCallback(const QKeyEvent& event);
    void setInstalled(bool installed);

    QWidget& m_host;
    bool m_installed = false;
};

} // namespace kestovane
