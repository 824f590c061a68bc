#pragma once

#include <QEvent>

#include <optional>

namespace kestovane {

// Whether an event gives focus (true) or takes it away (false); nothing for any other event.
// Views that publish their search field's focus to a model read it from their event filter.
inline std::optional<bool> focusChange(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        return true;
    case QEvent::FocusOut:
        return false;
    default:
        return std::nullopt;
    }
}

} // namespace kestovane
