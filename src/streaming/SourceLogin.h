#pragma once

#include "streaming/BroadcastStreamConfig.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestovane {

// The texts of the three source logins (Icecast SOURCE, legacy Shoutcast password, the compatible
// Shoutcast request) and the helpers around them. Profile values go in as stored: the service
// refuses a profile whose fields could forge a header line before anything is built.
namespace SourceLogin {

inline const QString kUnsafeFieldsMessage = QStringLiteral("Profile fields must not contain line breaks or control characters");

// Trimmed; "/live" when empty; a leading "/" added when missing.
QString normalizedMount(const QString& mount);
// The Shoutcast stream id a mount names ("/1" → "1", "//2//" → "2"); none unless every character
// left after trimming white space and slashes is numeric.
std::optional<QString> shoutcastStreamID(const QString& mount);

// False when host, mount, user name, password, stream name, description or genre holds a control
// character (line breaks included), or the normalised mount holds a space.
bool hasSafeFields(const BroadcastStreamConfig& config);

// Base64 of "user:password", as the Authorization header carries it.
QByteArray basicCredentials(const BroadcastStreamConfig& config);

QByteArray icecastSourceRequest(const BroadcastStreamConfig& config, BroadcastCodec codec);
QByteArray shoutcastCompatSourceRequest(const BroadcastStreamConfig& config, BroadcastCodec codec);
QByteArray shoutcastPassword(const BroadcastStreamConfig& config);
QByteArray shoutcastStreamHeaders(const BroadcastStreamConfig& config, BroadcastCodec codec);

// The first non-empty line of a reply (split at every kind of line break); empty when none.
QString statusLine(const QString& reply);
// A login is accepted only on a 2xx HTTP/1.0 or HTTP/1.1 status, or "ICY 200".
bool isAcceptedStatusLine(const QString& line);

// Why a server refused a login, in words an operator reads: "Wrong password" for a 401, else the
// server's own reason from the reply's body (Icecast writes "403 - Mountpoint in use" there), else
// the status line. `complete` is false while the body the head announces has not all arrived
// (`ended`: the connection closed, so nothing more comes).
struct Refusal {
    QString text;
    bool complete = true;
};
Refusal refusal(const QString& reply, bool ended);
inline const QString kWrongPasswordText = QStringLiteral("Wrong password");

// `text` with the profile's password and its Basic credentials replaced by "***", for anything
// that is kept, shown or printed.
QString withoutSecrets(const QString& text, const BroadcastStreamConfig& config);

} // namespace SourceLogin

} // namespace kestovane
