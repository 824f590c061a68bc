/*
 * Maps a pad to and from its JSON record and supplies the values a new pad starts with. One field
 * table, built on first use, drives both encode and decode, so a key added there is written and
 * read alike. The other functions turn plain values into usable ones: a percentage into a gain, a
 * wall position into a title and colour.
 */
#include "studio/HotspotSlot.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/RecordFields.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace kestovane {

namespace {

using SecondaryAction = HotspotSlot::SecondaryAction;

// These texts stand in stored records: changing one makes pads saved with the old text fail to
// decode.
constexpr std::array<std::pair<SecondaryAction, const char*>, 2> kActionNames{{
    {SecondaryAction::stop, "stop"},
    {SecondaryAction::fadeOut, "fadeOut"},
}};

const RecordFields<HotspotSlot>& fields()
{
    // The id has a rule of its own because its fallback must differ for each record: a fixed
    // default would give several pads without an id the same one, and the wall finds pads by id.
    static const RecordFields<HotspotSlot> list = RecordFields<HotspotSlot>()
        .rule([](JsonWriter& writer, const HotspotSlot& slot) { writer.set("id", slot.id); },
            [](JsonReader& reader, HotspotSlot& slot) {
                slot.id = reader.optional<QUuid>(QStringLiteral("id")).value_or(QUuid::createUuid());
            })
        .required("title", &HotspotSlot::title)
        .required("colorHex", &HotspotSlot::colorHex)
        .optional("url", &HotspotSlot::url)
        .optional("itemTitle", &HotspotSlot::itemTitle)
        .optional("itemArtist", &HotspotSlot::itemArtist)
        .optional("itemType", &HotspotSlot::itemType)
        .defaulted("volume", &HotspotSlot::volume, 100.0)
        .defaulted("trimStart", &HotspotSlot::trimStart, 0.0)
        .defaulted("trimEnd", &HotspotSlot::trimEnd, 0.0)
        .defaulted("fadeOutSeconds", &HotspotSlot::fadeOutSeconds, 1.5)
        .defaulted("endFadeEnabled", &HotspotSlot::endFadeEnabled, false)
        .defaulted("endFadeSeconds", &HotspotSlot::endFadeSeconds, 1.0)
        .defaultedEnum("secondaryAction", &HotspotSlot::secondaryAction, kActionNames);
    return list;
}

} // namespace

float HotspotSlot::gain() const
{
    // Tested first because clamp passes NaN through. Otherwise 40 gives 0.4, 150 gives 1 and -5
    // gives 0.
    if (std::isnan(volume)) {
        return 1.0f;
    }
    return float(std::clamp(volume / 100.0, 0.0, 1.0));
}

const QStringList& HotspotSlot::palette()
{
    static const QStringList colours{
        QStringLiteral("#FF453A"), QStringLiteral("#FF9F0A"), QStringLiteral("#FFD60A"), QStringLiteral("#32D74B"),
        QStringLiteral("#64D2FF"), QStringLiteral("#0A84FF"), QStringLiteral("#BF5AF2"), QStringLiteral("#FF375F"),
        QStringLiteral("#AC8E68"), QStringLiteral("#30D158"), QStringLiteral("#5E5CE6"), QStringLiteral("#8E8E93"),
    };
    return colours;
}

QString HotspotSlot::defaultTitle(int position)
{
    return QStringLiteral("Hotspot ") + QString::number(position);
}

HotspotSlot HotspotSlot::makeDefault(int position)
{
    HotspotSlot slot;
    slot.title = defaultTitle(position);
    // Colours repeat after the twelfth: position 13 gives (13 - 1) % 12 = 0, the first colour
    // again. A position below 1 counts as 1, which keeps the index from going negative.
    slot.colorHex = palette().at((std::max(position, 1) - 1) % palette().size());
    return slot;
}

QString HotspotSlot::stored(SecondaryAction action)
{
    return QString::fromLatin1(enumName(kActionNames, action));
}

std::optional<SecondaryAction> HotspotSlot::secondaryActionFromStored(const QString& text)
{
    return enumFromName(kActionNames, text);
}

QString HotspotSlot::label(SecondaryAction action)
{
    return action == SecondaryAction::stop ? QStringLiteral("Stop") : QStringLiteral("Fade Out");
}

void HotspotSlot::encode(JsonWriter& writer, const HotspotSlot& slot)
{
    fields().encode(writer, slot);
}

HotspotSlot HotspotSlot::decode(JsonReader& reader)
{
    return fields().decode(reader);
}

} // namespace kestovane
