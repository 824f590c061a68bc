#pragma once

#include <QString>

namespace kestovane {

// Menus, actions, buttons and tabs read a single "&" as the mark of a keyboard accelerator, so
// "Rock & Roll" would show as "Rock _Roll". Every text from data or a fixed title with an "&"
// goes through this on its way to such a control, and reads as written.
inline QString shownAsWritten(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace kestovane
