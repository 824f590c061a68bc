/*
 * Trims, equates and orders texts with Qt's string functions and the shared collator.
 */
#include "library/LibraryText.h"

#include "platform/foundation/TextCollation.h"

namespace kestovane {

QString trimmedText(const QString& text)
{
    return text.trimmed();
}

bool sameText(const QString& a, const QString& b)
{
    // The plain comparison settles identical texts without building two normalized copies.
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

int localizedCaseInsensitiveCompare(const QString& a, const QString& b)
{
    return caseInsensitiveCollator().compare(a, b);
}

} // namespace kestovane
