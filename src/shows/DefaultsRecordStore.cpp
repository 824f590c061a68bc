/*
 * Reads and replaces one value in a defaults store, keeping no copy of it in memory. Before it
 * replaces anything, write() asks storedValueNeedsKeeping() about the present value and has it set
 * aside if so.
 */
#include "shows/DefaultsRecordStore.h"

#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/KeptAsideValue.h"
#include "platform/foundation/UserDefaults.h"

namespace kestovane {

DefaultsRecordStore::DefaultsRecordStore(QString key, ReadsWhole readsWhole, UserDefaults* defaults)
    : m_key(std::move(key)), m_readsWhole(std::move(readsWhole)), m_defaults(defaults)
{
}

UserDefaults& DefaultsRecordStore::defaults() const
{
    return m_defaults ? *m_defaults : UserDefaults::standard();
}

std::optional<QByteArray> DefaultsRecordStore::storedBytes() const
{
    return defaults().dataForKey(m_key);
}

bool DefaultsRecordStore::storedValueNeedsKeeping() const
{
    // Asked first because storedBytes() gives nothing both for a missing value and for one of
    // another kind, and only the latter needs keeping.
    if (!defaults().hasStoredValue(m_key)) {
        return false;
    }
    const std::optional<QByteArray> bytes = storedBytes();
    if (!bytes) {
        return true; // a value of another kind: not ours to drop
    }
    return !bytes->isEmpty() && !m_readsWhole(*bytes);
}

void DefaultsRecordStore::write(const QByteArray& bytes) const
{
    // This must come before setData(), which replaces the value to be kept.
    if (storedValueNeedsKeeping()) {
        const QString backupKey = keepStoredValueAside(defaults(), m_key);
        printDiagnosticLine(QStringLiteral("PlayoutAutomation: kept unreadable %1 under %2").arg(m_key, backupKey));
    }
    defaults().setData(m_key, bytes);
}

} // namespace kestovane
