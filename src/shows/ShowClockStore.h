#pragma once

#include "platform/foundation/KestovaneObservableModel.h"
#include "shows/ShowClockTemplate.h"

#include <QList>
#include <QString>

namespace kestovane {

// The show clock templates and the key they would be kept under. It only holds them: nothing
// creates a store yet, and it neither loads nor saves. Main thread only.
class ShowClockStore final : public KestovaneObservableModel {
    Q_OBJECT
public:
    explicit ShowClockStore(QString storageKey, QObject* parent = nullptr);

    const QList<ShowClockTemplate>& clocks() const { return m_clocks; }
    void setClocks(const QList<ShowClockTemplate>& clocks) { assignIfChanged(m_clocks, clocks, &ShowClockStore::clocksChanged); }
    const QString& storageKey() const { return m_storageKey; }

signals:
    void clocksChanged();

private:
    QList<ShowClockTemplate> m_clocks;
    const QString m_storageKey;
};

} // namespace kestovane
