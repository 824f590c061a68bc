#pragma once

#include <QString>

namespace kestovane {

// A count with its noun in the form the count takes: "1 take", "0 takes", "3 takes".
inline QString countedNoun(qint64 count, const QString& one, const QString& many)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

} // namespace kestovane
