#pragma once

#include <QObject>

#include <functional>

namespace kestovane {

// Calls one function whenever any readable property of the watched models changes (each
// property's change signal), so a view that shows many of them stays current without naming
// every signal. Main thread only.
class ModelChangeRelay final : public QObject {
    Q_OBJECT
public:
    ModelChangeRelay(std::function<void()> onChange, QObject* parent);
    void watch(QObject* model);

private slots:
    void relay();

private:
    std::function<void()> m_onChange;
};

} // namespace kestovane
