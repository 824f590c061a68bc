/*
 * Sets up the template holder with its fixed storage key.
 */
#include "shows/ShowClockStore.h"

namespace kestovane {

ShowClockStore::ShowClockStore(QString storageKey, QObject* parent)
    : KestovaneObservableModel(parent)
    , m_storageKey(std::move(storageKey))
{
}

} // namespace kestovane
