/*
 * Connects the change signals of a watched model's properties to the relay() slot, which runs the
 * one stored callback.
 */
#include "microphone/views/ModelChangeRelay.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace kestovane {

ModelChangeRelay::ModelChangeRelay(std::function<void()> onChange, QObject* parent)
    : QObject(parent)
    , m_onChange(std::move(onChange))
{
}

void ModelChangeRelay::watch(QObject* model)
{
    const QMetaObject* meta = model->metaObject();
    // connect() with a QMetaMethod signal takes the slot in the same form, so it is looked up by
    // its signature first.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("relay()"));
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal()) {
            connect(model, property.notifySignal(), this, slot);
        }
    }
}

void ModelChangeRelay::relay()
{
    m_onChange();
}

} // namespace kestovane
