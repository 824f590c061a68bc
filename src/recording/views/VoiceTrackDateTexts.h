#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

#include <utility>

namespace kestovane {

struct VoiceTrackItem;

// The locale's abbreviated date and short time of a take ("Mar 14, 2025, 9:30 AM"), made once per
// take and made again only when its creation time changes: lists, searches and summaries ask for
// it per row. Main thread only.
class VoiceTrackDateTexts final {
public:
    QString text(const VoiceTrackItem& track) const;

private:
    mutable QHash<QUuid, std::pair<QDateTime, QString>> m_texts;
};

} // namespace kestovane
