/*
 * Reads and writes the pad list and the wall's two settings in the user defaults. loadSlots checks
 * the stored value in stages, from its kind through its JSON shape to each record and each clip's
 * URL, and has the original bytes kept aside once something could not be used. saveSlots encodes
 * the full list before it touches the store, so a failed encode changes nothing.
 */
#include "studio/HotspotSlotStore.h"

#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonTree.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/KeptAsideValue.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/LocalFileUrl.h"

namespace kestovane {

const QString HotspotSlotStore::kSlotsKey = QStringLiteral("hotspotSlots");
const QString HotspotSlotStore::kEnabledKey = QStringLiteral("hotspotsEnabled");
const QString HotspotSlotStore::kPadScaleKey = QStringLiteral("hotspotPadScale");

namespace {

void printStoreLine(const QString& text)
{
    printDiagnosticLine(QStringLiteral("Hotspots: ") + text);
}

// A pad whose stored file is not a local one keeps everything but its clip.
bool dropForeignClip(HotspotSlot& slot, qsizetype position)
{
    // Returns true only when a clip was removed, which loadSlots counts as a loss. The item tags
    // go with the URL, since they describe that clip; volume and trims stay.
    if (!slot.url || isLocalFileUrl(*slot.url)) {
        return false;
    }
    printStoreLine(QStringLiteral("pad %1 named %2, which is not a local file; it loads without audio")
                       .arg(position + 1)
                       .arg(slot.url->toString()));
    slot.url.reset();
    slot.itemTitle.reset();
    slot.itemArtist.reset();
    slot.itemType.reset();
    return true;
}

} // namespace

HotspotSlotStore::HotspotSlotStore(UserDefaults* defaults) : m_defaults(defaults) {}

UserDefaults& HotspotSlotStore::defaults() const
{
    return m_defaults ? *m_defaults : UserDefaults::standard();
}

void HotspotSlotStore::keepUnreadableValue() const
{
    printStoreLine(QStringLiteral("kept the stored pads under %1").arg(keepStoredValueAside(defaults(), kSlotsKey)));
}

QList<HotspotSlot> HotspotSlotStore::loadSlots() const
{
    // Nothing stored is the normal state of a new wall, so it returns empty without a diagnostic
    // line or a kept copy.
    if (!defaults().hasStoredValue(kSlotsKey)) {
        return {};
    }
    const std::optional<QByteArray> bytes = defaults().exactData(kSlotsKey);
    if (!bytes) {
        printStoreLine(QStringLiteral("%1 does not hold data").arg(kSlotsKey));
        // Must happen before the empty list is returned: HotspotManager answers an empty wall by
        // saving default pads under the same key.
        keepUnreadableValue();
        return {};
    }
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(*bytes);
    if (!tree->ok() || !tree->root().isArray()) {
        printStoreLine(QStringLiteral("%1 is not a JSON list of pads").arg(kSlotsKey));
        keepUnreadableValue();
        return {};
    }
    DecodedRecords<HotspotSlot> decoded = decodeRecordList(tree->root(), HotspotSlot::decode);
    bool lostSomething = decoded.skipped > 0;
    for (qsizetype position : decoded.skippedElements) {
        printStoreLine(QStringLiteral("left out pad %1, which could not be read").arg(position + 1));
    }
    if (decoded.skipped > 0) {
        printStoreLine(QStringLiteral("first unreadable pad: %1").arg(decoded.firstError));
    }
    for (qsizetype i = 0; i < decoded.records.size(); ++i) {
        // dropForeignClip stands before the || so that it runs for each record; the other way
        // round, short-circuiting would skip it once something was lost.
        lostSomething = dropForeignClip(decoded.records[i], i) || lostSomething;
    }
    if (lostSomething) {
        keepUnreadableValue();
    }
    return decoded.records;
}

void HotspotSlotStore::saveSlots(const QList<HotspotSlot>& pads) const
{
    const EncodedRecords encoded = encodeRecordList(pads, HotspotSlot::encode);
    if (encoded.failed > 0) {
        printStoreLine(QStringLiteral("the pads were not saved: %1").arg(encoded.firstError));
        return;
    }
    defaults().setData(kSlotsKey, toCompactJson(encoded.array));
}

QList<HotspotSlot> HotspotSlotStore::makeDefaultSlots(int count)
{
    QList<HotspotSlot> pads;
    // Positions count from 1, so a count of 3 yields Hotspot 1 to Hotspot 3; a count of 0 or less
    // yields an empty list.
    for (int position = 1; position <= count; ++position) {
        pads.append(HotspotSlot::makeDefault(position));
    }
    return pads;
}

bool HotspotSlotStore::loadEnabled() const
{
    return defaults().exactBool(kEnabledKey).value_or(true);
}

double HotspotSlotStore::loadPadScale() const
{
    return defaults().exactNumber(kPadScaleKey).value_or(1.0);
}

void HotspotSlotStore::saveEnabled(bool enabled) const
{
    defaults().setBool(kEnabledKey, enabled);
}

void HotspotSlotStore::savePadScale(double scale) const
{
    defaults().setDouble(kPadScaleKey, scale);
}

} // namespace kestovane
