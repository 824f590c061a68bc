#include "shows/AutomationLibraryKeys.h"

#include "platform/foundation/ParallelChunks.h"
#include "shows/AutomationMatchKeys.h"
#include "shows/AutomationRuleState.h"

#include <QSet>

#include <algorithm>

namespace kestovane {

using namespace PlayoutAutomationScheduler;

namespace {

constexpr qsizetype kTextsPerChunk = 1024;

// A credit's texts: its match key and the artists it names.
struct CreditTexts {
    QString matchKey;
    QSet<QString> artistKeys;
};

// The distinct artist credits of a library, and the credit of each song (an index of `artists`).
struct Credits {
    QStringList artists;
    std::vector<int> ofSong;
};

// Credits repeat across a library, so each distinct one is split only once. They are shared out
// among the threads by the hash of their text (`artistHashes`, by song), each thread finding the
// distinct credits of its share.
Credits distinctCredits(const QList<Song>& songs, const std::vector<size_t>& artistHashes)
{
    constexpr qsizetype kShares = 8;
    struct Share {
        QHash<QString, int> indexOf;
        QStringList artists;
    };
    const auto shareOf = [&artistHashes](qsizetype index) { return qsizetype(artistHashes[std::size_t(index)] % kShares); };
    std::vector<Share> shares(kShares);
    Credits credits;
    credits.ofSong.resize(std::size_t(songs.size()));
    forEachChunkInParallel(kShares, 1, [&](qsizetype share, qsizetype) {
        Share& mine = shares[std::size_t(share)];
        for (qsizetype index = 0; index < songs.size(); ++index) {
            if (shareOf(index) != share) {
                continue;
            }
            const QString& artist = songs.at(index).artist;
            auto credit = mine.indexOf.constFind(artist);
            if (credit == mine.indexOf.cend()) {
                credit = mine.indexOf.insert(artist, int(mine.artists.size()));
                mine.artists.append(artist);
            }
            credits.ofSong[std::size_t(index)] = *credit;
        }
    });
    std::vector<int> firstOfShare;
    for (const Share& share : shares) {
        firstOfShare.push_back(int(credits.artists.size()));
        credits.artists.append(share.artists);
    }
    for (qsizetype index = 0; index < songs.size(); ++index) {
        credits.ofSong[std::size_t(index)] += firstOfShare[std::size_t(shareOf(index))];
    }
    return credits;
}

} // namespace

AutomationLibraryKeys::AutomationLibraryKeys(QList<Song> songs)
    : AutomationLibraryKeys(std::move(songs), nullptr)
{
}

AutomationLibraryKeys::AutomationLibraryKeys(QList<Song> songs, const Cancellation* cancellation)
    : m_songs(std::move(songs))
    , m_keys(std::size_t(m_songs.size()))
    , m_byFile(std::size_t(m_songs.size()))
    , m_byTitle(std::size_t(m_songs.size()))
{
    fill(cancellation);
}

std::shared_ptr<const AutomationLibraryKeys> AutomationLibraryKeys::made(QList<Song> songs, const Cancellation& cancellation)
{
    std::shared_ptr<const AutomationLibraryKeys> keys(new AutomationLibraryKeys(std::move(songs), &cancellation));
    return cancellation.isCancelled() ? nullptr : keys;
}

bool AutomationLibraryKeys::areSameList(const QList<Song>& one, const QList<Song>& other)
{
    // Each holder keeps its own copy of the list, so a list that shares its data is unchanged.
    return one.isSharedWith(other) && one.constData() == other.constData() && one.size() == other.size();
}

// The texts are folded and split on every thread the pool can spare; the key numbers are then
// given song by song, in the order one pass over the library meets them.
void AutomationLibraryKeys::fill(const Cancellation* cancellation)
{
    const auto stopped = [cancellation] { return cancellation && cancellation->isCancelled(); };
    const qsizetype songCount = m_songs.size();

    std::vector<QSet<QString>> featuredArtistKeys(static_cast<std::size_t>(songCount));
    std::vector<char> namesArtist(std::size_t(songCount), 0);
    std::vector<size_t> artistHashes(std::size_t(songCount), 0);
    forEachChunkInParallel(songCount, kTextsPerChunk, [&](qsizetype first, qsizetype end) {
        for (qsizetype index = first; index < end && !stopped(); ++index) {
            const Song& song = m_songs.at(index);
            Keys& keys = m_keys[std::size_t(index)];
            keys.titleKey = matchKey(song.title);
            namesArtist[std::size_t(index)] = !song.artist.isEmpty();
            artistHashes[std::size_t(index)] = qHash(song.artist);
            if (const auto featured = featuredArtistOfMatchKey(keys.titleKey)) {
                featuredArtistKeys[std::size_t(index)] = artistKeys(*featured);
            }
            m_byFile[std::size_t(index)] = {qHash(fileKeyOf(index)), index};
            m_byTitle[std::size_t(index)] = {qHash(keys.titleKey), index};
        }
    });
    if (stopped()) {
        return;
    }

    const Credits songCredits = distinctCredits(m_songs, artistHashes);
    std::vector<CreditTexts> creditTexts(std::size_t(songCredits.artists.size()));
    forEachChunkInParallel(songCredits.artists.size(), kTextsPerChunk, [&](qsizetype first, qsizetype end) {
        for (qsizetype credit = first; credit < end && !stopped(); ++credit) {
            CreditTexts& texts = creditTexts[std::size_t(credit)];
            texts.matchKey = matchKey(songCredits.artists.at(credit));
            texts.artistKeys = artistKeysOfMatchKey(texts.matchKey);
        }
    });
    if (stopped()) {
        return;
    }

    std::vector<Credit> credits(creditTexts.size());
    for (qsizetype index = 0; index < songCount; ++index) {
        Keys& keys = m_keys[std::size_t(index)];
        const std::size_t creditIndex = std::size_t(songCredits.ofSong[std::size_t(index)]);
        Credit& credit = credits[creditIndex];
        if (credit.matchKeyId < 0) {
            credit.matchKeyId = m_keyIds.idOf(creditTexts[creditIndex].matchKey);
            for (const QString& artistKey : creditTexts[creditIndex].artistKeys) {
                credit.artistKeyIds.append(m_keyIds.idOf(artistKey));
            }
        }
        keys.artistMatchKeyId = credit.matchKeyId;
        // An empty credit names no artist, but the title may still feature one.
        if (namesArtist[std::size_t(index)]) {
            keys.artistKeyIds = credit.artistKeyIds;
        }
        for (const QString& key : featuredArtistKeys[std::size_t(index)]) {
            const int id = m_keyIds.idOf(key);
            if (!keys.artistKeyIds.contains(id)) {
                keys.artistKeyIds.append(id);
            }
        }
    }
    HashIndex* const indexes[] = {&m_byFile, &m_byTitle};
    forEachChunkInParallel(2, 1, [&indexes](qsizetype first, qsizetype) { std::sort(indexes[first]->begin(), indexes[first]->end()); });
}

QString AutomationLibraryKeys::fileKeyOf(qsizetype songIndex) const
{
    return AutomationRuleState::fileKey(m_songs.at(songIndex).url);
}

} // namespace kestovane
