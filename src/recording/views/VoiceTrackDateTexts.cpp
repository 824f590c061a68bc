#include "recording/views/VoiceTrackDateTexts.h"

#include "playout/VoiceTrackItem.h"

#include <QLocale>
#include <QRegularExpression>

namespace kestovane {

QString VoiceTrackDateTexts::text(const VoiceTrackItem& track) const
{
    const auto cached = m_texts.constFind(track.id);
    if (cached != m_texts.constEnd() && cached->first == track.createdAt) {
        return cached->second;
    }
    const QString text = textFor(track.createdAt.toLocalTime(), QLocale());
    m_texts.insert(track.id, {track.createdAt, text});
    return text;
}

QString VoiceTrackDateTexts::textFor(const QDateTime& local, const QLocale& locale)
{
    // The locale's short forms, with the whole year (a search for "2025" finds the takes of 2025)
    // and never with seconds, whatever the locale's patterns.
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    static const QRegularExpression shortYear(QStringLiteral("(?<!y)yy(?!y)"));
    const QString dateFormat = locale.dateFormat(QLocale::ShortFormat).replace(shortYear, QStringLiteral("yyyy"));
    const QString timeFormat = locale.timeFormat(QLocale::ShortFormat).remove(seconds);
    return locale.toString(local.date(), dateFormat) + QStringLiteral(", ") + locale.toString(local.time(), timeFormat);
}

} // namespace kestovane
