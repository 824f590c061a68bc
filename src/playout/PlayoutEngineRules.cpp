/*
 * Puts the playout rules in front of insertions: an item is checked against the present rows and
 * the play history, and a broken rule leaves the log untouched and returns its message unless the
 * caller overrides.
 */
#include "playout/PlayoutEngine.h"

#include "platform/foundation/UserDefaults.h"
#include "playout/AddToLogRules.h"

namespace kestovane {

void PlayoutEngine::registerRuleDefaults()
{
    UserDefaults::standard().registerDefaults({
        {RuleKey::autoRemovePlayed, false},
        {RuleKey::preventSameArtist, true},
        {RuleKey::artistMinutes, 15},
        {RuleKey::preventSameTitle, false},
        {RuleKey::titleMinutes, 15},
        {RuleKey::noConsecutiveImaging, false},
        {RuleKey::avoidDuplicateQueued, true},
    });
}

PlayoutEngine::RuleCheckedInsertion PlayoutEngine::appendItemCheckingRules(const PlayoutItem& item, bool allowOverride)
{
    // An override still runs the check but drops the message, so the success result does not tell
    // the caller that a rule was broken.
    if (auto message = validatePlayoutRules(item, m_items, m_playHistory); message && !allowOverride) {
        return {false, message};
    }
    insertItem(item, int(m_items.size()));
    return {true, std::nullopt};
}

PlayoutEngine::RuleCheckedInsertion PlayoutEngine::insertItemCheckingRules(
    const PlayoutItem& item, int requestedIndex, bool allowOverride)
{
    if (auto message = validatePlayoutRules(item, m_items, m_playHistory); message && !allowOverride) {
        return {false, message};
    }
    // The requested position passes through insertionIndex first, so the row may land elsewhere.
    insertItem(item, insertionIndex(requestedIndex));
    return {true, std::nullopt};
}

} // namespace kestovane
