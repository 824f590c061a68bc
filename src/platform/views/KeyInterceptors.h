#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace kestovane {

// The Space and arrow keys of a list that has the keyboard without having the focus. Each is an
// application event filter, installed while it knows its window and removed when it leaves it; it
// acts only on key presses delivered to a widget of that window, so another window of the
// application keeps its keys, and keys typed into a text field (isTextEntryFocus) pass. Main thread
// only.
class KeyInterceptor : public QObject {
    Q_OBJECT
public:
    explicit KeyInterceptor(QObject* parent = nullptr);
    ~KeyInterceptor() override;

    // The window whose keys are taken; null removes the filter.
    void setWindow(QWidget* window);
    QWidget* window() const { return m_window; }

    bool isEnabled = true;
    bool isSearchFocused = false;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;
    // Answers whether the key press is taken (and then acts on it).
    virtual bool handleKey(const QKeyEvent& key) = 0;

private:
    QPointer<QWidget> m_window;
    bool m_installed = false;
};

// Space without modifiers (the keypad flag aside) calls onSpace; the key is taken even when no
// callback is set.
class SpaceKeyInterceptor final : public KeyInterceptor {
    Q_OBJECT
public:
    using KeyInterceptor::KeyInterceptor;
    std::function<void()> onSpace;

protected:
    bool handleKey(const QKeyEvent& key) override;
};

// Up and down, with any modifiers, call onUpArrow and onDownArrow.
class ArrowKeyInterceptor final : public KeyInterceptor {
    Q_OBJECT
public:
    using KeyInterceptor::KeyInterceptor;
    std::function<void()> onUpArrow;
    std::function<void()> onDownArrow;

protected:
    bool handleKey(const QKeyEvent& key) override;
};

} // namespace kestovane
