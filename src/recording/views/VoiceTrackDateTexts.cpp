#include "recording/views/VoiceTrackDateTexts.h"

#include "playout/VoiceTrackItem.h"

#include <QLocale>

namespace kestovane {

QString VoiceTrackDateTexts::text(const VoiceTrackItem& track) const
{
    const auto cached = m_texts.constFind(track.id);
    if (cached != m_texts.constEnd() && cached->first == track.createdAt) {
        return cached->second;
    }
    const QLocale locale;
    const QDateTime local = track.createdAt.toLocalTime();
    const QString text = locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ")
        + locale.toString(local.time(), QLocale::ShortFormat);
    m_texts.insert(track.id, {track.createdAt, text});
    return text;
}

} // namespace kestovane
