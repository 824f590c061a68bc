#pragma once

#include <QObject>

#include <functional>
#include <type_traits>

namespace kestovane {

// Base of the observable models: QObjects owned by the main thread whose views re-render on their
// signals. Main thread only.
//
// Property convention
// - Each observable property `foo` has a getter `foo()`, a setter `setFoo(value)` and a signal
//   `fooChanged()` (or `fooChanged(value)`).
// - A setter of a type that compares for equality announces only when the new value differs from
//   the current one; setting an equal value is silent. Write it with assignIfChanged:
//       void setTitle(const QString& title) { assignIfChanged(m_title, title, &Model::titleChanged); }
// - A property of a type without equality announces on every assignment.
//
// Collections edited in place
// - A model that holds a list its views show row by row announces edits of single rows instead of
//   replacing the whole list, with these signals (rows are indices into the list after the edit
//   for inserted and changed rows, before it for removed rows; `last` is inclusive):
//       void rowsInserted(int first, int last);
//       void rowsRemoved(int first, int last);
//       void rowsChanged(int first, int last);
//       void rowsMoved(int first, int last, int destination);  // destination as in QAbstractItemModel::beginMoveRows
//   and `rowsReset()` after the list was replaced wholesale. The edit is complete (the getters
//   already return the new state) when a signal arrives.
// - A model that also has a list-wide property (a count, a selection) announces that property
//   after the row signal.
class KestovaneObservableModel : public QObject {
    Q_OBJECT
public:
    explicit KestovaneObservableModel(QObject* parent = nullptr);
    ~KestovaneObservableModel() override;

protected:
    // Stores `value` in `field` and emits `signal` (a signal of the derived class, taking no
    // argument or the new value) only when the value differs. Returns whether it changed.
    template<class T, class Signal>
    bool assignIfChanged(T& field, const std::type_identity_t<T>& value, Signal signal)
    {
        if (field == value) {
            return false;
        }
        field = value;
        auto* self = static_cast<typename SignalOwner<Signal>::Type*>(this);
        if constexpr (std::is_invocable_v<Signal, decltype(self), const T&>) {
            std::invoke(signal, self, field);
        } else {
            std::invoke(signal, self);
        }
        return true;
    }

private:
    template<class>
    struct SignalOwner;
    template<class Class, class... Args>
    struct SignalOwner<void (Class::*)(Args...)> {
        using Type = Class;
    };
};

} // namespace kestovane
