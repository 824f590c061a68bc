/*
 * Builds the login texts for Icecast and Shoutcast servers and interprets their replies. The
 * request builders share one list of header lines and one function that joins and ends them. On
 * the reply side, the first line that is not blank decides acceptance, and a refusal is boiled
 * down to a short reason. The functions keep no state between calls and do no network work, so
 * sending and collecting the reply is up to the caller.
 */
#include "streaming/SourceLogin.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace kestovane::SourceLogin {

namespace {

QString contentType(BroadcastCodec codec)
{
    // Any codec other than mp3 is announced as AAC.
    return codec == BroadcastCodec::mp3 ? QStringLiteral("audio/mpeg") : QStringLiteral("audio/aac");
}

QString publicFlag(const BroadcastStreamConfig& config)
{
    return config.isPublic ? QStringLiteral("1") : QStringLiteral("0");
}

// The lines, then an empty line, joined with CR LF.
QByteArray request(QStringList lines)
{
    // Joining puts breaks only between entries, so two empty ones are needed: A and B become A, CR
    // LF, B, CR LF, CR LF.
    lines << QString() << QString();
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

// Fields go in as they are, so hasSafeFields() must hold beforehand: a line break in a stream name
// would start a header of its own.
QStringList icecastLines(const BroadcastStreamConfig& config, BroadcastCodec codec)
{
    return {
        QStringLiteral("SOURCE ") + normalizedMount(config.mount) + QStringLiteral(" HTTP/1.0"),
        QStringLiteral("Host: ") + config.host + QLatin1Char(':') + QString::number(config.port),
        QStringLiteral("Authorization: Basic ") + QString::fromLatin1(basicCredentials(config)),
        QStringLiteral("Content-Type: ") + contentType(codec),
        QStringLiteral("User-Agent: Kestovane/desktop"),
        QStringLiteral("ice-name: ") + config.streamName,
        QStringLiteral("ice-description: ") + config.streamDescription,
        QStringLiteral("ice-genre: ") + config.streamGenre,
        QStringLiteral("ice-public: ") + publicFlag(config),
    };
}

bool hasControlCharacter(const QString& text)
{
    // The control category covers CR, LF and tab. The Unicode line and paragraph separators have
    // categories of their own, so they are tested by name.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

} // namespace

QString normalizedMount(const QString& mount)
{
    // Blank becomes /live, and radio becomes /radio; a mount that already starts with a slash is
    // only trimmed.
    const QString trimmed = mount.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("/live");
    }
    return trimmed.startsWith(QLatin1Char('/')) ? trimmed : QLatin1Char('/') + trimmed;
}

// Strips the outer slashes and accepts what is left only if it is all digits: /1/ gives 1, while
// /live, a lone slash and 1/2 give none.
std::optional<QString> shoutcastStreamID(const QString& mount)
{
    QString id = mount.trimmed();
    while (id.startsWith(QLatin1Char('/'))) {
        id.remove(0, 1);
    }
    while (id.endsWith(QLatin1Char('/'))) {
        id.chop(1);
    }
    if (id.isEmpty() || !std::all_of(id.cbegin(), id.cend(), [](QChar c) { return c.isNumber(); })) {
        return std::nullopt;
    }
    return id;
}

bool hasSafeFields(const BroadcastStreamConfig& config)
{
    for (const QString* field : {&config.host, &config.mount, &config.username, &config.password, &config.streamName,
             &config.streamDescription, &config.streamGenre}) {
        if (hasControlCharacter(*field)) {
            return false;
        }
    }
    // The mount stands between two spaces in the request line, so a space inside it would break
    // that line into too many parts. Spaces around it are trimmed away first.
    return !normalizedMount(config.mount).contains(QLatin1Char(' '));
}

QByteArray basicCredentials(const BroadcastStreamConfig& config)
{
    // Base64 can be reversed by anyone, so treat the result like the password itself;
    // withoutSecrets() masks both.
    return (config.username + QLatin1Char(':') + config.password).toUtf8().toBase64();
}

QByteArray icecastSourceRequest(const BroadcastStreamConfig& config, BroadcastCodec codec)
{
    return request(icecastLines(config, codec));
}

QByteArray shoutcastCompatSourceRequest(const BroadcastStreamConfig& config, BroadcastCodec codec)
{
    // The icy lines are added to the list before request() ends it, so they stay inside the same
    // header block.
    return request(icecastLines(config, codec) + QStringList{
        QStringLiteral("icy-name: ") + config.streamName,
        QStringLiteral("icy-description: ") + config.streamDescription,
        QStringLiteral("icy-genre: ") + config.streamGenre,
        QStringLiteral("icy-pub: ") + publicFlag(config),
    });
}

QByteArray shoutcastPassword(const BroadcastStreamConfig& config)
{
    // The password is a line of its own here, without the empty line that ends a header block.
    return (config.password + QStringLiteral("\r\n")).toUtf8();
}

// The announced bitrate is never below 32: a setting of 24 is sent as 32, while 128 stays 128.
QByteArray shoutcastStreamHeaders(const BroadcastStreamConfig& config, BroadcastCodec codec)
{
    return request({
        QStringLiteral("icy-name:") + config.streamName,
        QStringLiteral("icy-description:") + config.streamDescription,
        QStringLiteral("icy-genre:") + config.streamGenre,
        QStringLiteral("icy-pub:") + publicFlag(config),
        QStringLiteral("icy-br:") + QString::number(std::max(config.bitrateKbps, 32)),
        QStringLiteral("content-type:") + contentType(codec),
    });
}

QString statusLine(const QString& reply)
{
    // CR LF comes first in the pattern so that the pair counts as one break. The line found is
    // returned untrimmed, and a blank reply gives an empty string.
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    for (const QString& line : reply.split(lineBreaks)) {
        if (!line.trimmed().isEmpty()) {
            return line;
        }
    }
    return {};
}

// Can be called repeatedly as the reply grows. The second value of the result tells whether the
// text is final or more of the body may still come.
Refusal refusal(const QString& reply, bool ended)
{
    const QString line = statusLine(reply);
    static const QRegularExpression status(QStringLiteral("^\\s*(?:HTTP/1\\.[01]|ICY)\\s+([0-9]{3})"));
    // A 401 is final at once, whatever the body says. Without a match the captured text is empty
    // and the test fails.
    if (status.match(line).captured(1) == QStringLiteral("401")) {
        return {kWrongPasswordText, true};
    }
    static const QRegularExpression headEnd(QStringLiteral("\r?\n\r?\n"));
    const QRegularExpressionMatch split = headEnd.match(reply);
    // Until the empty line has arrived, the whole reply counts as head and the body is empty.
    const QString head = split.hasMatch() ? reply.left(split.capturedStart()) : reply;
    const QString body = split.hasMatch() ? reply.mid(split.capturedEnd()) : QString();
    static const QRegularExpression lengthHeader(QStringLiteral("^content-length:\\s*([0-9]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    const QRegularExpressionMatch length = lengthHeader.match(head);
    // Content-Length counts bytes, so the body is measured as UTF-8 and not in characters. With a
    // length of 20 and 12 bytes received, the body is incomplete unless the connection ended.
    // Without the header, any body text is enough.
    const bool bodyComplete = ended || (length.hasMatch() ? body.toUtf8().size() >= length.captured(1).toLongLong() : !body.isEmpty());
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression titled(QStringLiteral("<title>[^<]*</title>"), QRegularExpression::CaseInsensitiveOption);
    // The title goes together with its text; other tags become spaces so that neighbouring words
    // do not run together. A title followed by a bold "403 - Mount in use" leaves that text, and
    // the step below cuts it to "Mount in use".
    QString reason = QString(body).remove(titled).replace(tags, QStringLiteral(" ")).simplified();
    static const QRegularExpression numbered(QStringLiteral("^[0-9]{3}\\s*-\\s*"));
    reason.remove(numbered);
    // A reason of 250 characters becomes its first 200 and an ellipsis.
    if (reason.size() > 200) {
        reason = reason.left(200) + QChar(0x2026);
    }
    // A body without usable text falls back to the status line.
    return {reason.isEmpty() ? line.trimmed() : reason, bodyComplete};
}

bool isAcceptedStatusLine(const QString& line)
{
    // Takes any 2xx from HTTP/1.0 or 1.1, but only 200 from ICY. The code must be followed by a
    // space or the end, so 2000 does not pass.
    static const QRegularExpression accepted(QStringLiteral("^\\s*(HTTP/1\\.[01] 2[0-9]{2}|ICY 200)(\\s|$)"));
    return accepted.match(line).hasMatch();
}

QString withoutSecrets(const QString& text, const BroadcastStreamConfig& config)
{
    QString cleaned = text;
    const QString credentials = QString::fromLatin1(basicCredentials(config));
    // Masked before the password: a short password could also occur inside the base64 text, and
    // replacing it first would keep the credentials from matching.
    cleaned.replace(credentials, QStringLiteral("***"));
    // A blank password is skipped, since replacing it would scatter stars through ordinary text.
    if (!config.password.trimmed().isEmpty()) {
        cleaned.replace(config.password, QStringLiteral("***"));
    }
    return cleaned;
}

} // namespace kestovane::SourceLogin
