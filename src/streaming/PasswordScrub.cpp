#include "streaming/PasswordScrub.h"

#include "platform/foundation/EditDistance.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

namespace kestovane {

namespace {

// One "key": value of the text. `depth` counts the backslashes before its quotes: 0 in a JSON
// document, 1 in JSON text held as a string value of another.
struct Member {
    QStringView key; // within the text being cleaned
    int depth = 0;
    qsizetype textStart = 0; // where its quote (with its backslashes) starts
    qsizetype textEnd = 0;   // one past its closing quote
    qsizetype closeStart = 0; // where its closing quote (with its backslashes) starts
    qsizetype valueStart = 0;
    // A damage may have taken the colon: a password-like key is still followed by its value.
    bool hasColon = true;
};

// A stretch of the text that becomes an empty string of `depth`.
struct Emptied {
    qsizetype start = 0;
    int depth = 0;
    std::optional<qsizetype> end; // found once the stretches are in order
};

// Longer texts are never taken for a damaged key.
constexpr qsizetype kLongestKey = 40;

// The key as letters only, in lower case ("Pass\u0000word" reads "passuword").
QString lettersOf(QStringView key)
{
    QString letters;
    for (const QChar c : key) {
        if (c.isLetter()) {
            letters.append(c.toLower());
        }
    }
    return letters;
}

bool passwordLike(QStringView key)
{
    const QString letters = lettersOf(key.left(kLongestKey * 4));
    return letters.contains(u"pass") || letters.contains(u"pwd") || letters.contains(u"secret")
        || (letters.size() >= 5 && editDistance(letters, QStringLiteral("password")) <= 3);
}

qsizetype backslashesBefore(const QString& text, qsizetype at)
{
    qsizetype count = 0;
    while (at - count - 1 >= 0 && text[at - count - 1] == u'\\') {
        ++count;
    }
    return count;
}

// The number of backslashes at `at` when a quote follows them; -1 when none does.
qsizetype quoteDepthAt(const QString& text, qsizetype at)
{
    qsizetype count = 0;
    while (at + count < text.size() && text[at + count] == u'\\') {
        ++count;
    }
    return at + count < text.size() && text[at + count] == u'"' ? count : -1;
}

// One past the value that starts at `start`: a string closes at a quote with exactly as many
// backslashes before it as before its opening quote (more are an escaped quote inside it; a damage
// may have taken one from the key's quotes, so the value's own count is what counts), or runs to
// the end of the text when it was cut short; any other value ends where the next member or the
// object does.
// `limit` (the end of the text when negative) is as far as the value is looked for.
qsizetype valueEnd(const QString& text, qsizetype start, qsizetype limit = -1)
{
    const qsizetype end = limit < 0 ? text.size() : std::min(limit, text.size());
    const qsizetype depth = quoteDepthAt(text, start);
    if (depth >= 0) {
        for (qsizetype at = start + depth + 1; at < end; ++at) {
            if (text[at] == u'"' && backslashesBefore(text, at) == depth) {
                return at + 1;
            }
        }
        return end;
    }
    static const QString ends = QStringLiteral(",{}[]\"\\");
    qsizetype at = start;
    while (at < end && !ends.contains(text[at]) && !text[at].isSpace()) {
        ++at;
    }
    return at;
}

qsizetype skipSpaces(const QString& text, qsizetype at)
{
    while (at < text.size() && text[at].isSpace()) {
        ++at;
    }
    return at;
}

constexpr qsizetype kLongestJunk = 4;

// Where a password's value starts: at `start`, or where a damage moved it: past a few stray
// characters (a separator, a backslash) to the next quote or the first character of bare text.
qsizetype passwordValueStart(const QString& text, qsizetype start)
{
    for (qsizetype at = start; at < text.size() && at <= start + kLongestJunk; ++at) {
        if (quoteDepthAt(text, at) >= 0 || (!QStringView(u",{}[]\\:").contains(text[at]) && !text[at].isSpace())) {
            return at;
        }
    }
    return start;
}

// One past a password's value: its text (see valueEnd); bare text with a string glued to it runs
// to that string's end; and when a damage put a quote into the text (it then closes early and
// more text follows before the next member), on to the next closing quote of the same depth.
qsizetype passwordValueEnd(const QString& text, qsizetype start)
{
    qsizetype end = valueEnd(text, start);
    qsizetype depth = quoteDepthAt(text, start);
    if (depth < 0) {
        const qsizetype glued = end > start ? quoteDepthAt(text, end) : -1;
        if (glued < 0) {
            return end;
        }
        depth = glued;
        end = valueEnd(text, end);
    }
    for (int extension = 0; extension < 2 && end < text.size(); ++extension) {
        const qsizetype next = skipSpaces(text, end);
        // A member or the object goes on there: the value ended where it closed.
        if (next >= text.size() || QStringView(u",}]:").contains(text[next]) || quoteDepthAt(text, next) >= 0) {
            break;
        }
        qsizetype at = next;
        while (at < text.size() && !(text[at] == u'"' && backslashesBefore(text, at) == depth)) {
            ++at;
        }
        end = at < text.size() ? at + 1 : text.size();
    }
    return end;
}

// The quoted text that opens at the quote at `quote`: one past its closing quote and the number
// of backslashes before that quote, when it is a simple text (no escape but \\uXXXX), as a key is;
// none otherwise. Linear in the text it reads.
struct SimpleText {
    qsizetype end = 0;
    qsizetype closingDepth = 0;
};
std::optional<SimpleText> simpleText(const QString& text, qsizetype quote)
{
    qsizetype at = quote + 1;
    while (at < text.size()) {
        const QChar c = text[at];
        if (c == u'"') {
            return SimpleText{at + 1, 0};
        }
        if (c != u'\\') {
            ++at;
            continue;
        }
        if (at + 5 < text.size() && text[at + 1] == u'u') {
            bool hex = true;
            for (qsizetype i = at + 2; i < at + 6; ++i) {
                hex = hex && (text[i].isDigit() || (text[i].toLower() >= u'a' && text[i].toLower() <= u'f'));
            }
            if (hex) {
                at += 6;
                continue;
            }
        }
        const qsizetype depth = quoteDepthAt(text, at);
        if (depth < 0) {
            return std::nullopt;
        }
        return SimpleText{at + depth + 1, depth};
    }
    return std::nullopt;
}

bool isKeyLike(const Member& member)
{
    return member.key.size() <= kLongestKey;
}

// A text that stands where a value does: right after a colon.
bool followsColon(const QString& text, const Member& member)
{
    qsizetype at = member.textStart - 1;
    while (at >= 0 && text[at].isSpace()) {
        --at;
    }
    return at >= 0 && text[at] == u':';
}

// Every quoted text at every depth, in text order, with whether a colon follows it (a key) and
// where its value starts. The scan goes on from just after each opening quote, so the members of
// JSON text inside a string value are found too, and a quote a damage took or added does not
// pair every later quote the wrong way round. A hand-written scan, linear in the text whatever
// the lengths of its values.
QList<Member> membersOf(const QString& text)
{
    QList<Member> members;
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype quote = text.indexOf(u'"', from);
        if (quote < 0) {
            break;
        }
        from = quote + 1;
        const qsizetype depth = backslashesBefore(text, quote);
        const std::optional<SimpleText> simple = simpleText(text, quote);
        if (!simple) {
            continue;
        }
        const qsizetype after = skipSpaces(text, simple->end);
        const bool colon = after < text.size() && text[after] == u':';
        // Closed with another number of backslashes than it opened with: a key that lost (or
        // gained) one at a quote, when a colon follows; otherwise not a text of its own.
        if (simple->closingDepth != depth && !colon) {
            continue;
        }
        Member member;
        member.key = QStringView(text).mid(quote + 1, simple->end - simple->closingDepth - 1 - (quote + 1));
        member.depth = int(std::max(depth, simple->closingDepth));
        member.textStart = quote - depth;
        member.textEnd = simple->end;
        member.closeStart = simple->end - simple->closingDepth - 1;
        member.hasColon = colon;
        member.valueStart = colon ? skipSpaces(text, after + 1) : after;
        // Only what a rule looks at is kept: keys, texts standing as values, and password-like
        // texts whose colon may be lost. A text dense with quotes then costs no more than its
        // members that matter.
        if (member.hasColon || followsColon(text, member) || (isKeyLike(member) && passwordLike(member.key))) {
            members.append(member);
        }
    }
    return members;
}

// The member sits where a profile keeps its password: between "name" and "port" as the profiles
// are stored (keys in order), or between "username" and "streamName" in the order of the fields.
bool isPasswordNeighbourhood(QStringView previousKey, QStringView nextKey)
{
    // Only short keys can be these; a long text is not looked at letter by letter.
    if (previousKey.size() > kLongestKey || nextKey.size() > kLongestKey) {
        return false;
    }
    const QString previous = lettersOf(previousKey);
    const QString next = lettersOf(nextKey);
    return (previous == u"name" && next == u"port") || (previous == u"username" && next == u"streamname");
}

bool atPasswordPlace(const QList<Member>& members, qsizetype index)
{
    if (index == 0 || index + 1 >= members.size()) {
        return false;
    }
    const Member& before = members[index - 1];
    const Member& after = members[index + 1];
    if (before.depth != members[index].depth || after.depth != members[index].depth) {
        return false;
    }
    return isPasswordNeighbourhood(before.key, after.key);
}

// The text of a JSON string's content, escaped once per depth.
QString escaped(QString text, int depth)
{
    for (int level = 0; level < depth; ++level) {
        const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        text = QString::fromUtf8(json.mid(2, json.size() - 4));
    }
    return text;
}

void removeKnownPasswords(QString& text, const QStringList& knownPasswords, bool asBytes)
{
    constexpr qsizetype kShortestAnywhere = 4;
    for (const QString& password : knownPasswords) {
        if (password.isEmpty()) {
            continue;
        }
        for (int depth = 0; depth <= 2; ++depth) {
            const QString form = asBytes ? QString::fromLatin1(escaped(password, depth).toUtf8()) : escaped(password, depth);
            if (password.size() >= kShortestAnywhere) {
                text.remove(form);
                continue;
            }
            for (int quoteDepth = 0; quoteDepth <= 2; ++quoteDepth) {
                const QString quote = QString(quoteDepth, u'\\') + u'"';
                text.replace(quote + form + quote, quote + quote);
            }
        }
    }
}

// The stretches to empty, by the three rules PasswordScrub names.
std::vector<Emptied> stretchesToEmpty(const QString& text, const QList<Member>& found)
{
    QList<Member> keyed;
    std::copy_if(found.cbegin(), found.cend(), std::back_inserter(keyed), [](const Member& member) { return member.hasColon; });
    std::vector<Emptied> emptied;
    for (qsizetype index = 0; index < keyed.size(); ++index) {
        if (passwordLike(keyed[index].key) || atPasswordPlace(keyed, index)) {
            emptied.push_back({passwordValueStart(text, keyed[index].valueStart), keyed[index].depth, std::nullopt});
        }
    }
    for (qsizetype index = 0; index < found.size(); ++index) {
        const Member& member = found[index];
        if (member.hasColon || !isKeyLike(member) || !passwordLike(member.key)) {
            continue;
        }
        // A quote a damage put inside the key splits it: the rest of the key, which opens where
        // this part closes, holds the colon and the value.
        const auto rest = std::find_if(found.cbegin() + index + 1, found.cend(), [&member](const Member& next) {
            return next.textStart >= member.closeStart;
        });
        if (rest != found.cend() && rest->hasColon && rest->textStart <= member.textEnd + kLongestJunk) {
            emptied.push_back({passwordValueStart(text, rest->valueStart), rest->depth, std::nullopt});
        } else {
            emptied.push_back({passwordValueStart(text, member.valueStart), member.depth, std::nullopt});
        }
    }
    // Between a profile's name and its port (or its user and stream name), every text standing
    // as a value is taken for the password, whatever became of the key before it.
    // A text that opens where a key closes is the stretch between two texts, not a value (a key
    // ending in a colon would make it look like one).
    std::vector<qsizetype> keyEnds; // in text order, as the keys are
    keyEnds.reserve(std::size_t(keyed.size()));
    for (const Member& key : keyed) {
        keyEnds.push_back(key.closeStart);
    }
    constexpr qsizetype kNeighbourReach = 4;
    for (qsizetype index = 0; index < keyed.size(); ++index) {
        const Member& before = keyed[index];
        for (qsizetype next = index + 1; next < keyed.size() && next <= index + kNeighbourReach; ++next) {
            const Member& after = keyed[next];
            if (after.depth != before.depth || !isPasswordNeighbourhood(before.key, after.key)) {
                continue;
            }
            const qsizetype from = valueEnd(text, before.valueStart, after.textStart);
            const auto first = std::lower_bound(found.cbegin(), found.cend(), from,
                [](const Member& member, qsizetype at) { return member.textStart < at; });
            for (auto it = first; it != found.cend() && it->textStart < after.textStart; ++it) {
                if (!it->hasColon && followsColon(text, *it) && !std::binary_search(keyEnds.cbegin(), keyEnds.cend(), it->textStart)) {
                    emptied.push_back({it->textStart, it->depth, std::nullopt});
                }
            }
            break;
        }
    }
    return emptied;
}

QString scrubbed(const QString& text, const QStringList& knownPasswords, bool asBytes)
{
    std::vector<Emptied> emptied = stretchesToEmpty(text, membersOf(text));
    std::sort(emptied.begin(), emptied.end(), [](const Emptied& a, const Emptied& b) { return a.start < b.start; });

    // Written piece by piece, each stretch's end found only once the ones before it are passed:
    // a value cut short runs to the end of the text, and finding every one's end (or replacing
    // in place) would make the cleaning of a large damaged file take the square of its length.
    QString cleaned;
    cleaned.reserve(text.size());
    qsizetype copied = 0;
    for (Emptied& stretch : emptied) {
        if (stretch.start < copied) {
            continue;
        }
        stretch.end = passwordValueEnd(text, stretch.start);
        // An object or a list (a preference's typed value) is left: its members are looked at.
        if (*stretch.end == stretch.start) {
            continue;
        }
        cleaned.append(QStringView(text).mid(copied, stretch.start - copied));
        const qsizetype valueDepth = quoteDepthAt(text, stretch.start);
        const QString quote = QString(valueDepth >= 0 ? valueDepth : stretch.depth, u'\\') + u'"';
        cleaned.append(quote + quote);
        copied = *stretch.end;
    }
    cleaned.append(QStringView(text).mid(copied));
    removeKnownPasswords(cleaned, knownPasswords, asBytes);
    return cleaned;
}

} // namespace

bool PasswordScrub::isPasswordLikeKey(const QString& key)
{
    return passwordLike(key);
}


QString PasswordScrub::clean(const QString& text, const QStringList& knownPasswords)
{
    return scrubbed(text, knownPasswords, false);
}

QByteArray PasswordScrub::clean(const QByteArray& bytes, const QStringList& knownPasswords)
{
    // Latin-1 keeps every byte as one character and gives it back unchanged.
    return scrubbed(QString::fromLatin1(bytes), knownPasswords, true).toLatin1();
}

} // namespace kestovane
