/*
 * Chooses the text for an error: a fixed sentence for the cases that need no detail, the stored
 * message for the others.
 */
#include "library/trackinfo/TrackInfoError.h"

namespace kestovane {

QString TrackInfoError::description() const
{
    switch (kind) {
    case Case::invalidRequest:
        return QStringLiteral("Could not build the track info request.");
    case Case::noCatalogMatch:
        return QStringLiteral("No public catalog match was found.");
    case Case::noLyricsMatch:
        return QStringLiteral("No public lyrics match was found.");
    // Listed without a default, so compilers can warn about an unhandled new case.
    case Case::api:
    case Case::transport:
    case Case::decoding:
        break;
    }
    return message;
}

} // namespace kestovane
