#include "platform/foundation/TextCollation.h"

#include <QLocale>

#include <memory>

namespace kestovane {

const QCollator& caseInsensitiveCollator()
{
    thread_local std::unique_ptr<QCollator> collator;
    thread_local QString localeName;
    QLocale locale;
    if (locale.language() == QLocale::C) {
        // The C locale's collation is byte order, which would tell "abba" from "ABBA".
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    }
    if (!collator || localeName != locale.name()) {
        collator = std::make_unique<QCollator>(locale);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
        collator->setNumericMode(false);
        localeName = locale.name();
    }
    return *collator;
}

} // namespace kestovane
