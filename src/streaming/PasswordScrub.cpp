#include "streaming/PasswordScrub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <vector>

namespace kestovane {

namespace {

// One "key": value of the text. `depth` counts the backslashes before its quotes: 0 in a JSON
// document, 1 in JSON text held as a string value of another.
struct Member {
    QString key;
    int depth = 0;
    qsizetype valueStart = 0;
    qsizetype valueEnd = 0; // found only for the values to empty
    // A damage may have taken the colon: a password-like key is still followed by its value.
    bool hasColon = true;
};

// The key as letters only, in lower case ("Pass\u0000word" reads "passuword").
QString lettersOf(const QString& key)
{
    QString letters;
    for (const QChar c : key) {
        if (c.isLetter()) {
            letters.append(c.toLower());
        }
    }
    return letters;
}

int editDistance(const QString& a, const QString& b)
{
    std::vector<int> row(std::size_t(b.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j) {
        row[j] = int(j);
    }
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[std::size_t(j)];
            row[std::size_t(j)] = std::min({above + 1, row[std::size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

qsizetype backslashesBefore(const QString& text, qsizetype at)
{
    qsizetype count = 0;
    while (at - count - 1 >= 0 && text[at - count - 1] == u'\\') {
        ++count;
    }
    return count;
}

// One past the value that starts at `start`: a string closes at a quote with exactly `depth`
// backslashes before it (more are an escaped quote inside it), or runs to the end of the text
// when it was cut short; any other value ends where the next member or the object does.
qsizetype valueEnd(const QString& text, qsizetype start, int depth)
{
    const QString quote = QString(depth, u'\\') + u'"';
    if (QStringView(text).mid(start, quote.size()) == quote) {
        for (qsizetype at = start + quote.size(); at < text.size(); ++at) {
            if (text[at] == u'"' && backslashesBefore(text, at) == depth) {
                return at + 1;
            }
        }
        return text.size();
    }
    static const QString ends = QStringLiteral(",{}[]\"\\");
    qsizetype at = start;
    while (at < text.size() && !ends.contains(text[at]) && !text[at].isSpace()) {
        ++at;
    }
    return at;
}

// Every member at every depth, in text order. The scan goes on from just after where each key
// began, so the members of JSON text inside a string value are found too, and a quote a damage
// took or added does not pair every later quote the wrong way round.
QList<Member> membersOf(const QString& text)
{
    static const QRegularExpression keyPattern(QStringLiteral(R"re((\\*)"((?:[^"\\]|\\u[0-9A-Fa-f]{4})*)\1"\s*(:?)\s*)re"));
    QList<Member> members;
    for (qsizetype from = 0; from < text.size();) {
        const QRegularExpressionMatch match = keyPattern.match(text, from);
        if (!match.hasMatch()) {
            break;
        }
        from = match.capturedStart(0) + match.capturedLength(1) + 1;
        Member member;
        member.key = match.captured(2);
        member.depth = int(match.capturedLength(1));
        member.hasColon = match.capturedLength(3) > 0;
        member.valueStart = match.capturedEnd(0);
        members.append(member);
    }
    return members;
}

// The member sits where a profile keeps its password: between "name" and "port" as the profiles
// are stored (keys in order), or between "username" and "streamName" in the order of the fields.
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
    const QString previous = lettersOf(before.key);
    const QString next = lettersOf(after.key);
    return (previous == u"name" && next == u"port") || (previous == u"username" && next == u"streamname");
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

QString scrubbed(const QString& text, const QStringList& knownPasswords, bool asBytes)
{
    const QList<Member> found = membersOf(text);
    QList<Member> keyed;
    std::copy_if(found.cbegin(), found.cend(), std::back_inserter(keyed), [](const Member& member) { return member.hasColon; });
    QList<Member> emptied;
    for (qsizetype index = 0; index < keyed.size(); ++index) {
        if (PasswordScrub::isPasswordLikeKey(keyed[index].key) || atPasswordPlace(keyed, index)) {
            emptied.append(keyed[index]);
        }
    }
    for (const Member& member : found) {
        if (!member.hasColon && PasswordScrub::isPasswordLikeKey(member.key)) {
            emptied.append(member);
        }
    }
    // Only here: a value cut short runs to the end of the text, and every member's would make
    // the cleaning of a large damaged file take the square of its length.
    for (Member& member : emptied) {
        member.valueEnd = valueEnd(text, member.valueStart, member.depth);
    }
    std::sort(emptied.begin(), emptied.end(), [](const Member& a, const Member& b) { return a.valueStart < b.valueStart; });

    QString cleaned = text;
    qsizetype shift = 0;
    qsizetype lastEnd = -1;
    for (const Member& member : std::as_const(emptied)) {
        // An object or a list (a preference's typed value) is left: its members are looked at.
        if (member.valueStart < lastEnd || member.valueEnd == member.valueStart) {
            continue;
        }
        const QString quote = QString(member.depth, u'\\') + u'"';
        const QString empty = quote + quote;
        const qsizetype length = member.valueEnd - member.valueStart;
        cleaned.replace(member.valueStart + shift, length, empty);
        shift += empty.size() - length;
        lastEnd = member.valueEnd;
    }
    removeKnownPasswords(cleaned, knownPasswords, asBytes);
    return cleaned;
}

} // namespace

bool PasswordScrub::isPasswordLikeKey(const QString& key)
{
    const QString letters = lettersOf(key);
    return letters.contains(u"pass") || letters.contains(u"pwd") || letters.contains(u"secret")
        || (letters.size() >= 5 && editDistance(letters, QStringLiteral("password")) <= 3);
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
