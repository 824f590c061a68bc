#pragma once

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <utility>

namespace kestovane {

struct VoiceTrackItem;

// The locale's short date and time of a take, with the whole year and without seconds
// ("3/14/2025, 9:30 AM" in American English), made once per take and made again only when its creation time changes: lists,
// searches and summaries ask for it per row. Main thread only.
class VoiceTrackDateTexts final {
public:
    QString text(const VoiceTrackItem& track) const;
    static QString textFor(const QDateTime& local, const QLocale& locale);

private:
    mutable QHash<QUuid, std::pair<QDateTime, QString>> m_texts;
};

} // namespace kestovane
