/*
 * Cleans the name first, then tries one separator after another, so their order of preference
 * decides the split, not their position in the name.
 */
#include "library/ArtistTitleInference.h"

#include "library/LibraryText.h"

#include <QRegularExpression>
#include <QStringList>

namespace kestovane {

std::optional<std::pair<QString, QString>> inferArtistAndTitle(const QString& fileNameStem)
{
    // The mark after the digits is required, so "99 Songs" keeps its number.
    static const QRegularExpression trackNumber(QStringLiteral("^\\s*\\d{1,3}\\s*[-.)]\\s*"));
    static const QStringList separators{
        QStringLiteral(" - "), QStringLiteral(" \u2013 "), QStringLiteral(" \u2014 "), QStringLiteral(" -- ")};

    QString text = fileNameStem;
    // This comes before the number is removed, since the pattern's \s does not match an
    // underscore: "01_-_A" must first read "01 - A".
    text.replace(u'_', u' ');
    text.remove(trackNumber);
    text = trimmedText(text);

    for (const QString& separator : separators) {
        const QStringList parts = text.split(separator);
        if (parts.size() < 2) {
            continue;
        }
        QString artist = trimmedText(parts.first());
        QString title = trimmedText(parts.mid(1).join(separator));
        if (!artist.isEmpty() && !title.isEmpty()) {
            return std::pair{std::move(artist), std::move(title)};
        }
    }
    return std::nullopt;
}

} // namespace kestovane
