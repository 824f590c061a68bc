#pragma once

#include "platform/views/KeyInterceptors.h"

#include <functional>

namespace kestovane {

// The space bar of a segue editor: while its window is the active window, every Space press
// delivered to a widget of that window calls onSpace and is swallowed, with any modifiers and
// whatever has the focus, text fields included. The shortcut-override stage is swallowed too, so
// neither a button nor a menu shortcut bound to Space sees the key. Auto-repeated presses of a
// held key are swallowed without calling onSpace, so holding Space does not toggle again and
// again. Every other key passes. Installed as the other key interceptors are (setWindow), with its
// own filter, since it takes text fields' keys and the shortcut-override stage too.
// Main thread only.
class SegueSpacePreviewInterceptor final : public KeyInterceptor {
    Q_OBJECT
public:
    using KeyInterceptor::KeyInterceptor;

    std::function<void()> onSpace;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;
    bool handleKey(const QKeyEvent&) override { return false; }

private:
    bool isSpaceForThisWindow(QObject* receiver, QEvent* event) const;
};

} // namespace kestovane
