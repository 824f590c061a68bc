/*
 * Counts the audio under a folder through the manager's own file collection, and picks a category
 * symbol by testing a name against an ordered word table.
 */
#include "imaging/ImagingFolderCategorySuggestion.h"

#include "imaging/ImagingManager.h"

#include <array>

namespace kestovane {

int countImagingAudioFiles(const QUrl& folder)
{
    return int(ImagingManager::collectAudioFiles(folder).size());
}

QString imagingCategoryIconSymbol(const QString& name)
{
    struct IconRule {
        std::array<const char*, 2> words;
        const char* symbol;
    };
    static const std::array<IconRule, 9> rules{{
        {{"branded", "intro"}, "star.fill"},
        {{"sweeper", "sting"}, "waveform"},
        {{"promo", nullptr}, "megaphone.fill"},
        {{"bed", nullptr}, "music.note.list"},
        {{"advert", "ad"}, "speaker.wave.2.fill"},
        {{"news", "traffic"}, "car.fill"},
        {{"hour", "toh"}, "clock.fill"},
        {{"sung", nullptr}, "music.mic"},
        {{"break", "oob"}, "arrow.right.circle.fill"},
    }};
    const QString lower = name.toLower();
    // The first matching row wins, so row order matters: "News Intro" gets "star.fill", because
    // the "intro" row stands before the "news" row.
    for (const IconRule& rule : rules) {
        for (const char* word : rule.words) {
            // One-word rows leave their second slot null, which has to be skipped before it is
            // turned into text.
            if (word && lower.contains(QLatin1String(word))) {
                return QString::fromLatin1(rule.symbol);
            }
        }
    }
    return QStringLiteral("folder.fill");
}

} // namespace kestovane
