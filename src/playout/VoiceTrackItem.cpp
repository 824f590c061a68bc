/*
 * Works out the audible window of a kept voice track and reads and writes its record as JSON. The
 * start trim is settled first and the end is measured against it, so start, end and length agree
 * even when the two trims overlap. One field table serves both directions, and its closing rule
 * checks the file name and raises negative numbers to 0 on reading.
 */
#include "playout/VoiceTrackItem.h"

#include "platform/foundation/RecordFields.h"

#include <QRegularExpression>

#include <algorithm>

namespace kestovane {

namespace {

// NaN fails the comparison, so it comes back as 0 too.
double voiceTrackSecondsNotNegative(double value)
{
    return value >= 0.0 ? value : 0.0;
}

} // namespace

double VoiceTrackItem::effectiveTrimStartSeconds() const
{
    // A length of 10 s with a start trim of 12 s gives 9.9, which leaves 0.1 s to play.
    return std::min(voiceTrackSecondsNotNegative(trimStartSeconds), std::max(0.0, durationSeconds - 0.1));
}

double VoiceTrackItem::trimmedEndSeconds() const
{
    const double start = effectiveTrimStartSeconds();
    const double end = std::min(durationSeconds - voiceTrackSecondsNotNegative(trimEndSeconds), durationSeconds);
    // Trims of 4 s and 7 s on a 10 s track put the raw end at 3, before the start, so the window
    // becomes 4 to 4.1 s.
    return std::max(start + 0.1, end);
}

double VoiceTrackItem::trimmedLengthSeconds() const
{
    return voiceTrackSecondsNotNegative(trimmedEndSeconds() - effectiveTrimStartSeconds());
}

bool VoiceTrackItem::isTakeFileName(const QString& fileName)
{
    // The extension must be 1 to 16 letters or digits, and the pattern admits no path separator.
    static const QRegularExpression form(QStringLiteral(
        "^vt-[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\.[A-Za-z0-9]{1,16}$"));
    return form.match(fileName).hasMatch();
}

QString VoiceTrackItem::categoryDisplayName() const
{
    const QString name = categoryName.value_or(QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("Uncategorized") : name;
}

namespace {

const RecordFields<VoiceTrackItem>& voiceTrackItemFields()
{
    using Item = VoiceTrackItem;
    static const RecordFields<Item> fields = RecordFields<Item>()
        .required("id", &Item::id)
        .required("title", &Item::title)
        .required("fileName", &Item::fileName)
        .required("createdAt", &Item::createdAt)
        .required("durationSeconds", &Item::durationSeconds)
        .defaulted("trimStartSeconds", &Item::trimStartSeconds, 0.0)
        .defaulted("trimEndSeconds", &Item::trimEndSeconds, 0.0)
        .optional("categoryName", &Item::categoryName)
        // Lengths and trims read below zero count as zero.
        .rule({}, [](JsonReader& reader, Item& item) {
            if (!Item::isTakeFileName(item.fileName)) {
                reader.fail(QStringLiteral("key \"fileName\" does not name a take inside the voice-track folder"));
            }
            item.durationSeconds = voiceTrackSecondsNotNegative(item.durationSeconds);
            item.trimStartSeconds = voiceTrackSecondsNotNegative(item.trimStartSeconds);
            item.trimEndSeconds = voiceTrackSecondsNotNegative(item.trimEndSeconds);
        });
    return fields;
}

} // namespace

void VoiceTrackItem::encode(JsonWriter& writer, const VoiceTrackItem& item)
{
    voiceTrackItemFields().encode(writer, item);
}

VoiceTrackItem VoiceTrackItem::decode(JsonReader& reader)
{
    return voiceTrackItemFields().decode(reader);
}

} // namespace kestovane
