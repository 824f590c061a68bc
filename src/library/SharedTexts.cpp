/*
 * Keeps one copy of each text in a set and returns it by Qt's implicit sharing.
 */
#include "library/SharedTexts.h"

namespace kestovane {

QString SharedTexts::shared(const QString& text)
{
    const auto found = m_texts.constFind(text);
    if (found != m_texts.constEnd()) {
        return *found;
    }
    QString copy = compactCopy(text);
    m_texts.insert(copy);
    return copy;
}

std::optional<QString> SharedTexts::shared(const std::optional<QString>& text)
{
    return text ? std::optional<QString>(shared(*text)) : std::nullopt;
}

QString SharedTexts::compactCopy(const QString& text)
{
    // Building from characters and length allocates a new buffer; copying the QString would share
    // the old one.
    return text.isEmpty() ? QString(text) : QString(text.constData(), text.size());
}

} // namespace kestovane
