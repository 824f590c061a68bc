#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kestovane {

// The space bar of a segue editor: while its window is the active window, every Space press
// delivered to a widget of that window calls onSpace and is swallowed, with any modifiers and
// whatever has the focus, text fields included. The shortcut-override stage is swallowed too, so
// neither a button nor a menu shortcut bound to Space sees the key. Auto-repeated presses of a
// held key are swallowed without calling onSpace, so holding Space does not toggle again and
// again. Every other key passes. An application event filter, installed while it knows its window.
// Main thread only.
class SegueSpacePreviewInterceptor final : public QObject {
    Q_OBJECT
public:
    explicit SegueSpacePreviewInterceptor(QObject* parent = nullptr);
    ~SegueSpacePreviewInterceptor() override;

    // The window whose Space presses are taken; null removes the filter.
    void setWindow(QWidget* window);
    QWidget* window() const { return m_window; }

    std::function<void()> onSpace;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    bool isSpaceForThisWindow(QObject* receiver, QEvent* event) const;

    QPointer<QWidget> m_window;
    bool m_installed = false;
};

} // namespace kestovane
