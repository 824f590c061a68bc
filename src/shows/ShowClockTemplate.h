#pragma once

#include "imaging/ImagingType.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace kestovane {

class JsonReader;
class JsonWriter;

// A show to be built: its name, how long it should run, the genre it prefers and the imaging it
// may use. Nothing builds shows from templates yet; the record fixes their stored form.
struct ShowClockTemplate {
    QUuid id = QUuid::createUuid();
    QString name = QStringLiteral("New Clock");
    int targetDurationMinutes = 60;
    QString preferredGenre;
    QString preferredCustomImagingCategory;
    QList<ImagingType> allowedImagingTypes; // order matters for equality

    friend bool operator==(const ShowClockTemplate&, const ShowClockTemplate&) = default;

    // Writes all six keys, the imaging types by their stored names.
    static void encode(JsonWriter& writer, const ShowClockTemplate& clock);
    // All six keys are required; an imaging type that is not one of the fifteen fails the record.
    static ShowClockTemplate decode(JsonReader& reader);
};

} // namespace kestovane
